#include "convert/StagedConverter.h"

#include "convert/ConverterStaging.h"
#include "convert/RunDecisions.h"
#include "platform/StepFailure.h"
#include "shell/PathHelpers.h"

#include <QCoreApplication>

#include <utility>

StagedConverter::StagedConverter(QByteArray converter)
    : m_converter(std::move(converter)), m_folder(RunFolder::create()),
      m_path(ConverterPath(m_folder.path())) {
    try {
        StageConverter(m_converter, m_path);
    } catch (...) {
        // Nothing of a run that never started stays behind.
        remove();
        throw;
    }
}

std::optional<QString> StagedConverter::runFromMemory(int stagedStartError) {
    m_stagedStartError = stagedStartError;
    try {
        m_inMemory.emplace(m_converter, converterFileName());
        return std::nullopt;
    } catch (const StepFailure& error) {
        return conversion::unstartableReason(temporaryFolder(), qt_error_string(stagedStartError),
                                             error.description());
    }
}

StagedConverter::Started StagedConverter::start(const QStringList& arguments) {
    const QString errorOutput = errorOutputPathFor(m_path);
    RowConverter::Start started;
    // A converter taken away as it started is written again, and one the temporary folder won't
    // let run is run from memory; each once at most.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (std::optional<QString> lost = inPlace())
            return {nullptr, *lost};
        const QString program = m_installed.isEmpty() ? m_path : m_installed;
        started = RowConverter::start({program, arguments, m_inMemory ? &*m_inMemory : nullptr}, errorOutput);
        if (started.converter)
            break;
        if (!paths::FileExists(m_path))
            continue;
        if (m_inMemory || !m_installed.isEmpty())
            break;
#ifdef Q_OS_WIN
        // Windows runs no program from memory: where the staged converter won't start (a policy or a
        // scanner that keeps programs in the temporary folder from running), the one installed beside
        // the window is run instead, when there is one.
        const QString installed =
            QCoreApplication::applicationDirPath() + paths::separator() + converterFileName();
        if (!paths::FileExists(installed))
            break;
        m_installed = installed;
        m_stagedStartError = started.error;
#else
        if (!conversion::cannotRunThere(started.error))
            break;
        if (std::optional<QString> failed = runFromMemory(started.error))
            return {nullptr, *failed};
#endif
    }
    if (started.converter) {
        m_startedFromMemory = m_startedFromMemory || m_inMemory.has_value();
        return {std::move(started.converter), {}};
    }
    // Neither way works: one message says so, instead of one failure per row.
    return {nullptr,
            m_inMemory && !m_startedFromMemory
                ? conversion::unstartableReason(temporaryFolder(), qt_error_string(m_stagedStartError),
                                                qt_error_string(started.error))
                : conversion::unstartedReason(qt_error_string(started.error))};
}

std::optional<QString> StagedConverter::inPlace() {
    // Something may have taken the staged converter away (a cleaner of temporary folders): it is
    // written again, and when even that fails the run can't go on. It stays needed when the run
    // starts the converter from memory: its folder takes the converter's error output.
    if (paths::FileExists(m_path))
        return std::nullopt;
    try {
        StageConverter(m_converter, m_path);
        return std::nullopt;
    } catch (const StepFailure& error) {
        return conversion::lostConverterReason(error.description());
    }
}

void StagedConverter::remove() {
    RemoveFile(m_path);
    RemoveFile(errorOutputPathFor(m_path));
    m_folder.remove();
}
