#pragma once

// Which generation of the desktop system the engine settings behave for. Two
// generations of the original system changed what the engines could rely on: the
// first dropped its bundled PHP (so the standard-PHP engine gave way to the
// built-in one), the second made the built-in converters the default. This program
// always behaves as the newest generation; the older branches stay reachable so that
// tests can pin them.
class PlatformPolicy
{
public:
    enum class Generation {
        BeforeVersion12,
        Version12,
        Version13OrLater,
    };

    static Generation current();
    // The standard-PHP engine is gone: its key turns into the built-in key.
    static bool isAtLeastVersion12() { return current() != Generation::BeforeVersion12; }
    // The built-in engine is the default when no other engine is chosen.
    static bool isAtLeastVersion13() { return current() == Generation::Version13OrLater; }

    // For tests: behaves as `generation` while it lives, then as before.
    class Override
    {
    public:
        explicit Override(Generation generation);
        ~Override();
        Override(const Override &) = delete;
        Override &operator=(const Override &) = delete;

    private:
        Generation previous_;
    };
};
