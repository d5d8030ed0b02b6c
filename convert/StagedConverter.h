#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "convert/RowConverter.h"
#include "platform/ChildProcess.h"
#include "platform/PrivateFolder.h"

// The converter of one run, written into a folder of the run's own, and started from there; or, where
// that folder won't let a program run (a temporary folder mounted noexec, a policy), from memory; on
// Windows, which runs nothing from memory, the converter installed beside the program instead. One
// taken out of its folder mid-run (a cleaner of temporary folders) is written again.
class StagedConverter {
public:
    // Writes the converter into a new run folder. Throws StepFailure when the temporary folder can't take it.
    explicit StagedConverter(QByteArray converter);

    // Starts it from memory from now on, as where its folder won't let it run; the start from the folder
    // failed with stagedStartError (0 when it was never tried). Why not, when memory can't hold it.
    std::optional<QString> runFromMemory(int stagedStartError);

    struct Started {
        std::unique_ptr<RowConverter> converter; // null when it could not be started
        QString failure;                         // why, for the closing message
    };
    // Starts one in the row mode with these arguments; each fallback is tried once at most.
    Started start(const QStringList& arguments);

    // Removes the converter, its error output and the run's folder.
    void remove();

private:
    // Whether the converter is in its folder, written again if it had gone; why not, when it can't be.
    std::optional<QString> inPlace();

    QByteArray m_converter;
    RunFolder m_folder;
    QString m_path;
    // Where the staged converter may not be run: the converter held in memory, and why.
    std::optional<ProgramInMemory> m_inMemory;
    int m_stagedStartError = 0;
    bool m_startedFromMemory = false;
    // Windows: the installed converter, run where the staged one won't start; empty until then.
    QString m_installed;
};
