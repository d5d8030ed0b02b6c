#pragma once

// The main window as designed, in twips (15 to a pixel at 96 dpi): its client size, its fonts and
// every control's design name, kind, container, place, caption and how it follows a larger window. The
// options that came later (subfolders, compression, skipping) take free space in "Save Option" and a
// row below Option2; the frame grew by that row, and the Start button and the bar moved down with it.
// The options of the results' names and contents stand in a group of their own below it, which moved
// them down once more. Form1 builds itself from this table; the start-up test checks what a user needs
// of the result (every control inside the window, none over another, every caption whole, at the
// design's size and larger), so a wrong figure here fails it.
namespace form1_design {

struct Twips {
    int left;
    int top;
    int width;
    int height;
};

// How a control follows a window the user made larger than the design, by the width and the height
// it gained: the list takes all of both, and what stands below it moves down by as much; the fields
// that show paths (the output folder's, the bar's) take the width, with the frames that hold them.
struct Growth {
    bool wider = false;
    bool taller = false;
    bool right = false; // moves right by the width gained
    bool down = false;  // moves down by the height gained
};

inline constexpr Growth Stays{};
inline constexpr Growth MovesDown{.down = true};
inline constexpr Growth MovesDownWider{.wider = true, .down = true};
inline constexpr Growth Wider{.wider = true};
inline constexpr Growth MovesRight{.right = true};
inline constexpr Growth WiderAndTaller{.wider = true, .taller = true};

struct Placement {
    const char* name;      // the design name, which is the control's object name
    const char* kind;      // the class that stands for the design's control
    const char* container; // the design name of the control it stands in
    Twips twips;           // relative to the container
    const char* caption;   // UTF-8; empty for none. A push button's "&" marks its Alt key and is not shown.
    Growth growth = Stays;
};

// The window's smallest size, and the size it first opens at.
inline constexpr int ClientWidth = 8040;
inline constexpr int ClientHeight = 8850;
// The list's second column, "Result"; the first, the files', takes the rest of the list's width.
inline constexpr int ResultColumnWidth = 2100;
// Arial bold: the window and everything in it, and the push buttons larger.
inline constexpr double FontPoints = 9;
inline constexpr double ButtonFontPoints = 11.25;

inline constexpr Placement ListView1{"ListView1", "QTreeView",   "Form1", {120, 120, 7800, 2535},
                                     "",          WiderAndTaller};
inline constexpr Placement PushButton1{"PushButton1",          "QPushButton",      "Form1",
                                       {120, 2750, 3840, 405}, "&Add TGA File(s)", MovesDown};
inline constexpr Placement PushButton4{
    "PushButton4", "QPushButton", "Form1", {4080, 2750, 3840, 405}, "Add All TGA File(s) In &Folder",
    MovesDown};
inline constexpr Placement PushButton6{"PushButton6",          "QPushButton", "Form1",
                                       {120, 3260, 3840, 405}, "&Clear List", MovesDown};
inline constexpr Placement PushButton7{
    "PushButton7", "QPushButton", "Form1", {4080, 3260, 3840, 405}, "&Load Sample/Example Files", MovesDown};
inline constexpr Placement Frame1{"Frame1",      "QGroupBox",   "Form1", {120, 3750, 7800, 2250},
                                  "Save Option", MovesDownWider};
inline constexpr Placement Option1{
    "Option1", "QRadioButton", "Frame1", {240, 300, 3615, 255}, "Save results to this folder:"};
// Three pixels lower than the first design put it, where its top edge crossed Option1's caption.
inline constexpr Placement Frame4{"Frame4", "QGroupBox", "Frame1", {480, 555, 6840, 810}, "", Wider};
inline constexpr Placement Text1{"Text1", "QLineEdit", "Frame4", {240, 300, 5670, 345}, "", Wider};
inline constexpr Placement PushButton9{"PushButton9",         "QPushButton", "Frame4",
                                       {6000, 300, 600, 345}, "...",         MovesRight};
inline constexpr Placement Option2{
    "Option2", "QRadioButton", "Frame1", {240, 1410, 3615, 255}, "Save results in folder of original file"};
// Beside Option1, whose folder it applies to.
inline constexpr Placement KeepSubfolders{
    "keepSubfolders", "QCheckBox", "Frame1", {4080, 285, 3600, 225}, "Keep subfolders"};
// A row of their own below Option2: how every result is written, wherever it goes.
inline constexpr Placement CompressionLabel{
    "compressionLabel", "QLabel", "Frame1", {240, 1810, 1950, 255}, "TIFF compression:"};
inline constexpr Placement Compression{"compression", "QComboBox", "Frame1", {2250, 1750, 1605, 345}, ""};
inline constexpr Placement SkipConverted{
    "skipConverted", "QCheckBox", "Frame1", {4080, 1790, 3600, 255}, "Skip files already converted"};
// The results' names and contents, in two columns as "Save Option" has them: each label 60 twips below
// its field's top, as "TIFF compression:" stands beside its box.
inline constexpr Placement ResultOptions{"resultOptions",         "QGroupBox", "Form1",
                                         {120, 6090, 7800, 1590}, "",          MovesDownWider};
inline constexpr Placement ResolutionLabel{
    "resolutionLabel", "QLabel", "resultOptions", {240, 300, 1950, 255}, "Resolution (ppi)"};
inline constexpr Placement Resolution{"resolution", "QLineEdit", "resultOptions", {2250, 240, 1605, 345}, ""};
inline constexpr Placement AlphaLabel{
    "alphaLabel", "QLabel", "resultOptions", {4080, 300, 1320, 255}, "Alpha"};
inline constexpr Placement Alpha{"alpha", "QComboBox", "resultOptions", {5460, 240, 2220, 345}, ""};
inline constexpr Placement IfExistsLabel{
    "ifExistsLabel", "QLabel", "resultOptions", {240, 750, 1950, 255}, "If a result exists"};
inline constexpr Placement IfExists{"ifExists", "QComboBox", "resultOptions", {2250, 690, 1605, 345}, ""};
inline constexpr Placement NameSuffixLabel{
    "nameSuffixLabel", "QLabel", "resultOptions", {4080, 750, 1320, 255}, "Name suffix"};
inline constexpr Placement NameSuffix{"nameSuffix", "QLineEdit", "resultOptions", {5460, 690, 1140, 345}, ""};
inline constexpr Placement Extension{"extension", "QComboBox", "resultOptions", {6660, 690, 1020, 345}, ""};
inline constexpr Placement EmbedSrgb{
    "embedSrgb", "QCheckBox", "resultOptions", {240, 1170, 3615, 255}, "Embed sRGB profile"};
inline constexpr Placement PushButton2{"PushButton2",          "QPushButton",       "Form1",
                                       {120, 7815, 7800, 405}, "&Start Converting", MovesDownWider};
inline constexpr Placement ProgressBar1{"ProgressBar1", "ProgressBar", "Form1", {120, 8340, 7800, 405}, "",
                                        MovesDownWider};

// Every control, in the design's order, which is also the order the keyboard goes through them.
inline constexpr const Placement* Controls[] = {
    &ListView1,        &PushButton1, &PushButton4,   &PushButton6,   &PushButton7,     &Frame1,
    &Option1,          &Frame4,      &Text1,         &PushButton9,   &Option2,         &KeepSubfolders,
    &CompressionLabel, &Compression, &SkipConverted, &ResultOptions, &ResolutionLabel, &Resolution,
    &AlphaLabel,       &Alpha,       &IfExistsLabel, &IfExists,      &NameSuffixLabel, &NameSuffix,
    &Extension,        &EmbedSrgb,   &PushButton2,   &ProgressBar1};

} // namespace form1_design
