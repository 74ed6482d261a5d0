<?php
// Shared by the conversion scripts that hand the note to another program: runs it
// from an argument array (no shell sees the note or the arguments), feeds it the
// note and returns what it printed. Exits with the program's status on failure.

function lorewick_pipe_through(array $command, string $input): string
{
    $descriptors = [0 => ['pipe', 'r'], 1 => ['pipe', 'w'], 2 => STDERR];
    $process = proc_open($command, $descriptors, $pipes);
    if (!is_resource($process)) {
        fwrite(STDERR, "cannot start " . $command[0] . "\n");
        exit(127);
    }
    // Written and read in turns, so that neither pipe can fill up and stall both
    // sides, whatever the size of the note.
    stream_set_blocking($pipes[0], false);
    stream_set_blocking($pipes[1], false);
    $output = '';
    $offset = 0;
    $length = strlen($input);
    if ($length === 0) {
        fclose($pipes[0]);
        $pipes[0] = null;
    }
    while (true) {
        $read = [$pipes[1]];
        $write = $pipes[0] !== null ? [$pipes[0]] : [];
        $except = null;
        if (stream_select($read, $write, $except, 5) === false)
            break;
        if ($write) {
            $written = fwrite($pipes[0], substr($input, $offset, 65536));
            if ($written === false) {
                $offset = $length;
            } else {
                $offset += $written;
            }
            if ($offset >= $length) {
                fclose($pipes[0]);
                $pipes[0] = null;
            }
        }
        if ($read) {
            $chunk = fread($pipes[1], 65536);
            if ($chunk === false || ($chunk === '' && feof($pipes[1])))
                break;
            $output .= $chunk;
        }
    }
    if ($pipes[0] !== null)
        fclose($pipes[0]);
    fclose($pipes[1]);
    $status = proc_close($process);
    if ($status !== 0) {
        fwrite(STDERR, $command[0] . " ended with status $status\n");
        echo $output;
        exit($status > 0 ? $status : 1);
    }
    return $output;
}

function lorewick_read_note(): string
{
    $text = stream_get_contents(STDIN);
    if ($text === false) {
        fwrite(STDERR, "cannot read the note\n");
        exit(1);
    }
    return $text;
}
