<?php
// Converts a BBCode note read from standard input into an HTML fragment on standard
// output with a small rule table of our own. The note is escaped first, so that
// only the tags below can produce markup; addresses must be web or mail addresses.
$text = stream_get_contents(STDIN);
if ($text === false) {
    fwrite(STDERR, "bbcodeTransform: cannot read the note\n");
    exit(1);
}
$text = str_replace(["\r\n", "\r"], "\n", $text);
$html = htmlspecialchars($text, ENT_QUOTES | ENT_SUBSTITUTE | ENT_HTML5, 'UTF-8');

// An address the preview may follow: http, https, mailto or a relative path. The
// text is already escaped, so it cannot leave the attribute it goes into.
function bbcode_safe_url(string $url): string
{
    $url = trim($url);
    if (preg_match('~^(https?:|mailto:)~i', $url) || !preg_match('~^[a-z][a-z0-9+.-]*:~i', $url))
        return $url;
    return '#';
}

// Code blocks keep their content as it is: taken out first, put back last.
$code = [];
$html = preg_replace_callback('~\[code\](.*?)\[/code\]~is', function ($m) use (&$code) {
    $code[] = '<pre><code>' . $m[1] . '</code></pre>';
    return "\x01" . (count($code) - 1) . "\x01";
}, $html);

$rules = [
    '~\[b\](.*?)\[/b\]~is' => '<strong>$1</strong>',
    '~\[i\](.*?)\[/i\]~is' => '<em>$1</em>',
    '~\[u\](.*?)\[/u\]~is' => '<span style="text-decoration: underline;">$1</span>',
    '~\[s\](.*?)\[/s\]~is' => '<del>$1</del>',
    '~\[quote\](.*?)\[/quote\]~is' => '<blockquote>$1</blockquote>',
    '~\[quote=([^\]\n]*)\](.*?)\[/quote\]~is' => '<blockquote><cite>$1</cite>$2</blockquote>',
    '~\[color=(#[0-9a-f]{3,6}|[a-z]+)\](.*?)\[/color\]~is' => '<span style="color: $1;">$2</span>',
    '~\[size=([0-9]{1,3})\](.*?)\[/size\]~is' => '<span style="font-size: $1%;">$2</span>',
    '~\[center\](.*?)\[/center\]~is' => '<div style="text-align: center;">$1</div>',
    '~\[\*\]([^\n\[]*)~i' => '<li>$1</li>',
    '~\[list\]\n?(.*?)\[/list\]~is' => '<ul>$1</ul>',
    '~\[list=1\]\n?(.*?)\[/list\]~is' => '<ol>$1</ol>',
];
// Nested tags of one kind need as many passes as they are deep.
for ($pass = 0; $pass < 8; ++$pass) {
    $before = $html;
    $html = preg_replace(array_keys($rules), array_values($rules), $html);
    if ($html === $before)
        break;
}

$html = preg_replace_callback('~\[url\](.*?)\[/url\]~is', function ($m) {
    return '<a href="' . bbcode_safe_url($m[1]) . '">' . $m[1] . '</a>';
}, $html);
$html = preg_replace_callback('~\[url=([^\]\n]*)\](.*?)\[/url\]~is', function ($m) {
    return '<a href="' . bbcode_safe_url($m[1]) . '">' . $m[2] . '</a>';
}, $html);
$html = preg_replace_callback('~\[email\](.*?)\[/email\]~is', function ($m) {
    return '<a href="mailto:' . $m[1] . '">' . $m[1] . '</a>';
}, $html);
$html = preg_replace_callback('~\[img\](.*?)\[/img\]~is', function ($m) {
    return '<img src="' . bbcode_safe_url($m[1]) . '" alt="" />';
}, $html);

$html = nl2br($html, true);
$html = preg_replace_callback("~\x01([0-9]+)\x01~", function ($m) use ($code) {
    return $code[(int)$m[1]];
}, $html);
echo $html;
