#pragma once

#include <QByteArray>
#include <QString>

// The converter travels inside the program and is written out, for the length of a run, to that
// run's own folder inside this user's private temporary folder (RunFolder).

// The staged converter's file name: the converter's own name, so its messages read naturally.
QString converterFileName();

// The staged converter's full path in a run's own folder.
QString ConverterPath(const QString& runFolder);

// Where one row's converter writes its error output, beside the staged converter.
QString errorOutputPathFor(const QString& converterPath);

// Makes the file at converterPath hold exactly the converter's bytes, executable by its owner.
// A file already there is used only when its size and hash match; anything else is replaced.
void StageConverter(const QByteArray& converter, const QString& converterPath);

// Writes bytes to path in one step (temporary name, then rename), replacing what is there, with
// owner-only access and owner execute permission. Throws StepFailure.
void WriteNewFile(const QByteArray& bytes, const QString& path);

// Deletes the file at path, read-only or not (on POSIX the folder's permissions decide). Never
// throws; a file that can't be deleted stays, and the next run checks whatever it finds there.
void RemoveFile(const QString& path);
