<?php
// Converts a Zephyl note read from standard input into an HTML fragment on standard
// output. Zephyl is this program's own dialect, so its converter is the program's
// built-in one, reached through the command-line tool installed beside it.
require_once __DIR__ . '/lorewick_pipe.inc.php';

function lorewick_convert_tool(): string
{
    $fromEnvironment = getenv('LOREWICK_CONVERT');
    if ($fromEnvironment !== false && $fromEnvironment !== '')
        return $fromEnvironment;
    // The build tree keeps the tool beside the resources folder; an install keeps
    // the resources in share/lorewick/resources and the tool in bin.
    foreach ([__DIR__ . '/../lorewick-convert', __DIR__ . '/../../../bin/lorewick-convert'] as $candidate) {
        if (is_file($candidate) && is_executable($candidate))
            return $candidate;
    }
    return 'lorewick-convert';
}

echo lorewick_pipe_through([lorewick_convert_tool(), 'zephyl'], lorewick_read_note());
