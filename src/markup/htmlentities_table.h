#pragma once

#include <span>

// The named character references that HTMLEntities works with, generated from the
// list in htmlentities.json by scripts/generate-entities.py when the program is built.
namespace HTMLEntityTable {
struct Entry
{
    const char16_t *reference; // with its "&" and ";", e.g. "&amp;"
    const char16_t *value;     // one character, or a short sequence of them
};

// Every reference, in the order in which the encoder tries them.
std::span<const Entry> entries();
} // namespace HTMLEntityTable
