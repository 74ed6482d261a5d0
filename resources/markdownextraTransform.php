<?php
// Converts a Markdown Extra note read from standard input into an HTML fragment on
// standard output, with Debian's Parsedown Extra library.
require_once '/usr/share/php/Parsedown/autoload.php';
require_once '/usr/share/php/ParsedownExtra/autoload.php';

$text = stream_get_contents(STDIN);
if ($text === false) {
    fwrite(STDERR, "markdownextraTransform: cannot read the note\n");
    exit(1);
}
$parser = new ParsedownExtra();
echo $parser->text($text);
