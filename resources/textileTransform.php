<?php
// Converts a Textile note read from standard input into an HTML fragment on
// standard output, with pandoc's Textile reader.
require_once __DIR__ . '/lorewick_pipe.inc.php';

echo lorewick_pipe_through(['pandoc', '--from=textile', '--to=html'], lorewick_read_note());
