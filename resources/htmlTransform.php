<?php
// An HTML note is its own fragment: copied from standard input to standard output.
$in = fopen('php://stdin', 'rb');
$out = fopen('php://stdout', 'wb');
stream_copy_to_stream($in, $out);
