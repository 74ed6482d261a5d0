<?php
// Converts a Wikitext note read from standard input into an HTML fragment on
// standard output, with pandoc's MediaWiki reader.
require_once __DIR__ . '/lorewick_pipe.inc.php';

echo lorewick_pipe_through(['pandoc', '--from=mediawiki', '--to=html'], lorewick_read_note());
