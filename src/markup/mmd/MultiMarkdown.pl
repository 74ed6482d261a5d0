#!/usr/bin/perl
# Converts a MultiMarkdown note read from standard input into an HTML fragment on
# standard output, with Debian's Text::MultiMarkdown. Metadata lines at the top of
# a note are taken as metadata and never turn the fragment into a whole document.
use strict;
use warnings;
use Text::MultiMarkdown;

binmode STDIN, ':encoding(UTF-8)';
binmode STDOUT, ':encoding(UTF-8)';

my $text = do { local $/; <STDIN> };
$text = '' unless defined $text;

my $converter = Text::MultiMarkdown->new(
    document_format => '',
    strip_metadata  => 1,
);
print $converter->markdown($text);
