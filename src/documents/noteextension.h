#pragma once

// The setting that names the extension of the notes ("txt" when it is not set), read
// by the note library, the export and the preferences; and its value that stands for
// Textbundle packages, which is also their folders' extension. Both are stored, so
// they stay exactly as they are.
inline constexpr char DefaultFileExtensionForEntries[] = "defaultFileExtensionForEntries";
inline constexpr char TextbundleExtension[] = "textbundle";
