#pragma once

// The main window as designed, in twips (15 to a pixel at 96 dpi): its client size, its fonts and
// every control's design name, kind, container, place and caption. The options that came later
// (subfolders, compression, skipping) take free space in "Save Option" and a row below Option2; the
// frame grew by that row, and the Start button and the bar moved down with it. Form1 builds itself
// from this table; the start-up test checks what a user needs of the result (every control inside
// the window, none over another, every caption whole), so a wrong figure here fails it.
namespace form1_design {

struct Twips {
    int left;
    int top;
    int width;
    int height;
};

struct Placement {
    const char* name;      // the design name, which is the control's object name
    const char* kind;      // the class that stands for the design's control
    const char* container; // the design name of the control it stands in
    Twips twips;           // relative to the container
    const char* caption;   // UTF-8; empty for none
};

inline constexpr int ClientWidth = 8040;
inline constexpr int ClientHeight = 7170;
// The list's one column, narrower than the list itself.
inline constexpr int ListColumnWidth = 7000;
// Arial bold: the window and everything in it, and the push buttons larger.
inline constexpr double FontPoints = 9;
inline constexpr double ButtonFontPoints = 11.25;

inline constexpr Placement ListView1{"ListView1", "QTreeView", "Form1", {120, 120, 7800, 2535}, ""};
inline constexpr Placement PushButton1{
    "PushButton1", "QPushButton", "Form1", {120, 2750, 3840, 405}, "Add TGA File(s)"};
inline constexpr Placement PushButton4{
    "PushButton4", "QPushButton", "Form1", {4080, 2750, 3840, 405}, "Add All TGA File(s) In Folder"};
inline constexpr Placement PushButton6{
    "PushButton6", "QPushButton", "Form1", {120, 3260, 3840, 405}, "Clear List"};
inline constexpr Placement PushButton7{
    "PushButton7", "QPushButton", "Form1", {4080, 3260, 3840, 405}, "Load Sample/Example Files"};
inline constexpr Placement Frame1{"Frame1", "QGroupBox", "Form1", {120, 3750, 7800, 2250}, "Save Option"};
inline constexpr Placement Option1{
    "Option1", "QRadioButton", "Frame1", {240, 300, 3615, 255}, "Save results to this folder:"};
// Three pixels lower than the first design put it, where its top edge crossed Option1's caption.
inline constexpr Placement Frame4{"Frame4", "QGroupBox", "Frame1", {480, 555, 6840, 810}, ""};
inline constexpr Placement Text1{"Text1", "QLineEdit", "Frame4", {240, 300, 5670, 345}, ""};
inline constexpr Placement PushButton9{"PushButton9", "QPushButton", "Frame4", {6000, 300, 600, 345}, "..."};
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
inline constexpr Placement PushButton2{
    "PushButton2", "QPushButton", "Form1", {120, 6135, 7800, 405}, "Start Converting"};
inline constexpr Placement ProgressBar1{"ProgressBar1", "ProgressBar", "Form1", {120, 6660, 7800, 405}, ""};

// Every control, in the design's order.
inline constexpr const Placement* Controls[] = {
    &ListView1,        &PushButton1, &PushButton4,   &PushButton6, &PushButton7, &Frame1,
    &Option1,          &Frame4,      &Text1,         &PushButton9, &Option2,     &KeepSubfolders,
    &CompressionLabel, &Compression, &SkipConverted, &PushButton2, &ProgressBar1};

} // namespace form1_design
