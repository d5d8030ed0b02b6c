#pragma once

#include <QString>

// Where a row's result goes: its input's stem with ".tiff", in the folder the user named (with or
// without a final separator) or beside the input.
namespace output_paths {

QString outputPathInFolder(const QString& folderText, const QString& inputPath);
QString outputPathBesideInput(const QString& inputPath);

} // namespace output_paths
