<?php
// Converts a Markdown note read from standard input into an HTML fragment on
// standard output, with Debian's Parsedown library.
require_once '/usr/share/php/Parsedown/autoload.php';

$text = stream_get_contents(STDIN);
if ($text === false) {
    fwrite(STDERR, "markdownTransform: cannot read the note\n");
    exit(1);
}
$parser = new Parsedown();
echo $parser->text($text);
