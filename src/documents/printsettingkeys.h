#pragma once

// The names under which the typography and margins of a printed note live in the
// user defaults. The print pane writes them, printing reads them; both spell them
// through these constants.
namespace PrintSettingKeys {

// YES: print with the keys below; NO: with the editor's typography and 72-point margins.
inline constexpr char Printer_UseCustomSettings[] = "Printer_UseCustomSettings";
// Page margins in points, as floating-point numbers.
inline constexpr char Printer_PageMargin_Left[] = "Printer_PageMargin_Left";
inline constexpr char Printer_PageMargin_Right[] = "Printer_PageMargin_Right";
inline constexpr char Printer_PageMargin_Top[] = "Printer_PageMargin_Top";
inline constexpr char Printer_PageMargin_Bottom[] = "Printer_PageMargin_Bottom";
// Texts, as the pane's pop-up buttons show them: a font family name, a size in
// points, and three spacings in points or NotSet.
inline constexpr char Printer_FontType[] = "Printer_FontType";
inline constexpr char Printer_FontSize[] = "Printer_FontSize";
inline constexpr char Printer_LineHeight[] = "Printer_LineHeight";
inline constexpr char Printer_Paragraph_Height[] = "Printer_Paragraph_Height";
inline constexpr char Printer_Paragraph_Indention[] = "Printer_Paragraph_Indention";

// The text of a spacing that is not set.
inline constexpr char NotSet[] = " - ";

} // namespace PrintSettingKeys
