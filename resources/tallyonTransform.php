<?php
// Tallyon has no markup of its own that this program knows: every block of lines
// between blank lines becomes a paragraph of escaped text, its line breaks kept.
$text = stream_get_contents(STDIN);
if ($text === false) {
    fwrite(STDERR, "tallyonTransform: cannot read the note\n");
    exit(1);
}
$text = str_replace(["\r\n", "\r"], "\n", $text);
$blocks = preg_split('/\n[ \t]*\n/', $text);
foreach ($blocks as $block) {
    $block = trim($block, "\n");
    if (trim($block) === '')
        continue;
    $escaped = htmlspecialchars($block, ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML5, 'UTF-8');
    echo '<p>' . str_replace("\n", "<br />\n", $escaped) . "</p>\n";
}
