#include "app/Form1.h"

#include "app/CursorPicture.h"
#include "app/ElidedTextToolTip.h"
#include "app/Form1Design.h"
#include "app/ProgressBar.h"
#include "app/Skin.h"
#include "app/Twips.h"
#include "convert/ConversionRun.h"
#include "filelist/FileListController.h"
#include "filelist/FileListModel.h"
#include "filelist/SampleFiles.h"
#include "options/OutputOptions.h"
#include "options/OutputSettings.h"
#include "platform/ChildProcess.h"
#include "platform/Dialogs.h"
#include "platform/Pointer.h"
#include "platform/SettingsStore.h"
#include "shell/ApplicationTitle.h"
#include "shell/PathHelpers.h"
#include "shell/PlainMessage.h"
#include "shell/SettingKeys.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

const QString SettingsNotSaved = QStringLiteral(
    "Your settings can't be saved to %1, so the choices made now are kept only until Pellucine "
    "closes.\r\rCheck that you may write to that folder.");

const QString ListToolTip = QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | "
                                           "line to right and out of window to reveal full names.");

QFont arialBold(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// A control of the design, made in its container at its place, with its name and caption.
template <typename Control> Control& place(QWidget& container, const form1_design::Placement& design) {
    auto* control = new Control(&container);
    control->setObjectName(QString::fromLatin1(design.name));
    const form1_design::Twips& t = design.twips;
    control->setGeometry(twipsRect(t.left, t.top, t.width, t.height));
    const QString caption = QString::fromUtf8(design.caption);
    if constexpr (std::is_base_of_v<QAbstractButton, Control> || std::is_base_of_v<QLabel, Control>)
        control->setText(caption);
    else if constexpr (std::is_base_of_v<QGroupBox, Control>)
        control->setTitle(caption);
    return *control;
}

QPushButton& placeButton(QWidget& container, const form1_design::Placement& design) {
    auto& button = place<QPushButton>(container, design);
    button.setFont(arialBold(form1_design::ButtonFontPoints));
    button.setAutoDefault(false);
    return button;
}

QSize designSize() {
    return {twipsToPixels(form1_design::ClientWidth), twipsToPixels(form1_design::ClientHeight)};
}

// A control's place in a window that gained this much over its design size.
QRect grownRect(const form1_design::Placement& design, QSize gained) {
    const form1_design::Twips& t = design.twips;
    const form1_design::Growth& growth = design.growth;
    QRect rect = twipsRect(t.left, t.top, t.width, t.height);
    rect.translate(growth.right ? gained.width() : 0, growth.down ? gained.height() : 0);
    rect.setSize(rect.size() + QSize(growth.wider ? gained.width() : 0, growth.taller ? gained.height() : 0));
    return rect;
}

// The stored size, "WIDTHxHEIGHT"; nothing for any other text.
std::optional<QSize> sizeOf(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('x'));
    bool wide = false;
    bool high = false;
    const int width = parts.size() == 2 ? parts[0].toInt(&wide) : 0;
    const int height = parts.size() == 2 ? parts[1].toInt(&high) : 0;
    if (!wide || !high || width <= 0 || height <= 0)
        return std::nullopt;
    return QSize(width, height);
}

QString textOf(QSize size) {
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
}

// A move that a child ignored reaches its parent too; the background counts only where no child is.
bool isOverItself(const QWidget& background, const QEvent& event) {
    if (event.type() != QEvent::MouseMove)
        return true;
    return background.childAt(static_cast<const QMouseEvent&>(event).position().toPoint()) == nullptr;
}

} // namespace

Form1::Form1(Dialogs& dialogs, SettingsStore& settings, QString programFolder, Form1Seams seams,
             QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_dialogs(dialogs), m_settings(settings), m_programFiles(ProgramFiles::in(programFolder)),
      m_seams(std::move(seams)), m_report(dialogs, this, QStringLiteral(PELLUCINE_SUPPORT_EMAIL)),
      m_rows(std::make_unique<FileListModel>()) {
    // Before any converter starts, so that each one's exit status reaches the run.
    restoreChildSignal();
    ignoreBrokenPipes();
    buildControls();
    wireSubsystems();
    watchPointerMoves();
    tellWhenSettingsAreNotSaved();
    Form_Load();
}

Form1::~Form1() {
    m_settings.setUnsavedHandler({});
}

// Said once, after start-up, over the window: the first write that fails may come from start-up, and
// a store that can't be used at all is known before it.
void Form1::tellWhenSettingsAreNotSaved() {
    const auto tellLater = [this](const QString& text) {
        QMetaObject::invokeMethod(
            this, [this, text] { showPlainMessage(m_dialogs, this, text); }, Qt::QueuedConnection);
    };
    if (!m_settings.unusableReason().isEmpty()) {
        tellLater(m_settings.unusableReason());
        return;
    }
    m_settings.setUnsavedHandler(
        [tellLater](const QString& settingsFile) { tellLater(SettingsNotSaved.arg(settingsFile)); });
}

// Before Form_Load fills the controls, so that the options' handlers see the filling.
void Form1::wireSubsystems() {
    m_outputSettings = std::make_unique<OutputSettings>(m_settings);
    m_outputOptions = std::make_unique<OutputOptions>(
        OutputOptions::Controls{*this, *m_option1, *m_option2, *m_frame4, *m_text1, *m_pushButton9,
                                *m_keepSubfolders, *m_compression, *m_skipConverted, *m_resolution, *m_alpha,
                                *m_embedSrgb, *m_nameSuffix, *m_extension, *m_ifExists},
        *m_outputSettings, m_settings, m_dialogs, m_report);
    connect(&m_activity, &WindowActivity::changed, this, &Form1::showActivity);
    m_fileList = std::make_unique<FileListController>(
        FileListController::Controls{*this, *m_listView1, *m_rows, *m_pushButton1, *m_pushButton4,
                                     *m_pushButton6, *m_pushButton7, *m_progressBar1},
        m_activity, m_dialogs, m_settings, m_report, m_programFiles.dragPointer,
        m_programFiles.samplesFolder);
    m_conversionRun = std::make_unique<ConversionRun>(
        ConversionRun::Controls{*this, *m_pushButton2, *m_progressBar1, m_activity,
                                [this] { return takeRunOrder(); },
                                [this](const QStringList& inputs, const QStringList& results) {
                                    m_rows->setResults(inputs, results);
                                }},
        m_dialogs, m_report, m_seams.run);
}

// The rows and the output choice as they are at Start, copied: the run keeps them.
RunOrder Form1::takeRunOrder() const {
    return {m_rows->rows(), m_outputSettings->choice()};
}

void Form1::watchPointerMoves() {
    m_buttons = {m_pushButton1, m_pushButton2, m_pushButton4, m_pushButton6, m_pushButton7, m_pushButton9};
    m_backgrounds = {this, m_frame1, m_frame4};
    // Pointer moves without a pressed button reach only widgets that track the mouse.
    for (QObject* watched : m_buttons + m_backgrounds) {
        static_cast<QWidget*>(watched)->setMouseTracking(true);
        watched->installEventFilter(this);
    }
}

// The hand over the buttons and the default over the backgrounds, never over the hourglass. The list's
// columns follow its width.
bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_listView1->viewport() && event->type() == QEvent::Resize)
        fitListColumns();
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::Enter)
        return false;
    if (m_activity.state() != WindowActivity::State::Idle)
        return false;
    if (m_buttons.contains(watched))
        pointer::set(*this, pointer::Custom);
    else if (m_backgrounds.contains(watched) && isOverItself(*static_cast<QWidget*>(watched), *event))
        pointer::set(*this, pointer::Default);
    return false;
}

// The pointer is the activity's view: the hourglass while a scan or a run goes on.
void Form1::showActivity(WindowActivity::State state) {
    const bool busy = state != WindowActivity::State::Idle;
    pointer::set(*this, busy ? pointer::Hourglass : pointer::Default);
    coverControlsWhileBusy(busy);
}

void Form1::buildControls() {
    namespace design = form1_design;
    setObjectName(QStringLiteral("Form1"));
    setMinimumSize(designSize());
    resize(designSize());
    setFont(arialBold(design::FontPoints));

    buildList();
    m_pushButton1 = &placeButton(*this, design::PushButton1);
    m_pushButton4 = &placeButton(*this, design::PushButton4);
    m_pushButton6 = &placeButton(*this, design::PushButton6);
    m_pushButton7 = &placeButton(*this, design::PushButton7);

    m_frame1 = &place<QGroupBox>(*this, design::Frame1);
    m_option1 = &place<QRadioButton>(*m_frame1, design::Option1);
    m_option1->setChecked(true);
    m_frame4 = &place<QGroupBox>(*m_frame1, design::Frame4);
    m_text1 = &place<QLineEdit>(*m_frame4, design::Text1);
    m_pushButton9 = &placeButton(*m_frame4, design::PushButton9);
    m_option2 = &place<QRadioButton>(*m_frame1, design::Option2);
    buildWritingOptions();
    buildResultOptions();

    m_pushButton2 = &placeButton(*this, design::PushButton2);
    m_progressBar1 = &place<ProgressBar>(*this, design::ProgressBar1);
    nameForAssistiveTechnology();

    for (const design::Placement* placement : design::Controls)
        m_placed.emplace_back(findChild<QWidget*>(QString::fromLatin1(placement->name)), placement);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// A long path loses its middle, where a folder's name matters least, and shows whole as its tooltip.
void Form1::buildList() {
    m_listView1 = &place<QTreeView>(*this, form1_design::ListView1);
    m_listView1->setModel(m_rows.get());
    m_listView1->setRootIsDecorated(false);
    m_listView1->setUniformRowHeights(true);
    m_listView1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listView1->setTextElideMode(Qt::ElideMiddle);
    m_listView1->setItemDelegate(new ElidedTextToolTip(m_listView1));
    // The files' column may still be dragged wider than the list, "Result" giving way.
    m_listView1->header()->setStretchLastSection(true);
    m_listView1->setToolTip(ListToolTip);
    m_listView1->viewport()->installEventFilter(this);
}

// What a screen reader says for the controls whose caption is missing or says nothing ("...").
void Form1::nameForAssistiveTechnology() {
    m_listView1->setAccessibleName(QStringLiteral("TGA files"));
    m_text1->setAccessibleName(QStringLiteral("Output folder"));
    m_pushButton9->setAccessibleName(QStringLiteral("Choose output folder…"));
    // The bar's visible text stays "Progress Bar" while idle; its name says what it measures.
    m_progressBar1->setAccessibleName(QStringLiteral("Progress"));
}

// The options that say how results are written and where subfolders go: their colours come from the
// palette, so that they read in a dark one too.
void Form1::buildWritingOptions() {
    namespace design = form1_design;
    m_keepSubfolders = &place<QCheckBox>(*m_frame1, design::KeepSubfolders);
    m_keepSubfolders->setAccessibleName(QStringLiteral("Keep subfolders in the chosen folder"));
    m_compressionLabel = &place<QLabel>(*m_frame1, design::CompressionLabel);
    m_compression = &place<QComboBox>(*m_frame1, design::Compression);
    m_compression->setAccessibleName(QStringLiteral("TIFF compression"));
    m_compressionLabel->setBuddy(m_compression);
    m_skipConverted = &place<QCheckBox>(*m_frame1, design::SkipConverted);
    m_skipConverted->setAccessibleName(QStringLiteral("Skip files already converted"));
}

// How results are named and what they carry, each field with its caption as its name.
void Form1::buildResultOptions() {
    namespace design = form1_design;
    m_resultOptions = &place<QGroupBox>(*this, design::ResultOptions);
    const auto labelled = [this](const design::Placement& caption, QWidget& field) {
        auto& label = place<QLabel>(*m_resultOptions, caption);
        label.setBuddy(&field);
        field.setAccessibleName(label.text());
        return &label;
    };
    m_resolution = &place<QLineEdit>(*m_resultOptions, design::Resolution);
    m_resolutionLabel = labelled(design::ResolutionLabel, *m_resolution);
    m_alpha = &place<QComboBox>(*m_resultOptions, design::Alpha);
    m_alphaLabel = labelled(design::AlphaLabel, *m_alpha);
    m_ifExists = &place<QComboBox>(*m_resultOptions, design::IfExists);
    m_ifExistsLabel = labelled(design::IfExistsLabel, *m_ifExists);
    m_nameSuffix = &place<QLineEdit>(*m_resultOptions, design::NameSuffix);
    m_nameSuffixLabel = labelled(design::NameSuffixLabel, *m_nameSuffix);
    m_extension = &place<QComboBox>(*m_resultOptions, design::Extension);
    m_embedSrgb = &place<QCheckBox>(*m_resultOptions, design::EmbedSrgb);
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutControls();
    rememberSize();
}

void Form1::layOutControls() {
    const QSize gained = (size() - designSize()).expandedTo(QSize(0, 0));
    for (const auto& [control, design] : m_placed)
        control->setGeometry(grownRect(*design, gained));
}

void Form1::fitListColumns() {
    const int result = twipsToPixels(form1_design::ResultColumnWidth);
    m_listView1->setColumnWidth(FileListModel::PathColumn,
                                std::max(0, m_listView1->viewport()->width() - result));
}

// The size the user last gave the window, within the screen; the design's the first time.
void Form1::restoreSize() {
    m_storedSize = readSetting(m_settings, setting_key::WindowSize);
    QSize size = sizeOf(m_storedSize).value_or(designSize());
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size.expandedTo(designSize()));
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

// Only a size the user gave: a maximized window keeps the size it had before for the next start.
void Form1::rememberSize() {
    if (!isVisible() || isMaximized() || isFullScreen() || textOf(size()) == m_storedSize)
        return;
    m_storedSize = textOf(size());
    m_settings.write(setting_key::WindowSize, m_storedSize);
}

// While the hourglass shows, it shows over every control, also those with a pointer of their own
// (the text box's I-beam), except the button that stops the run, which keeps the arrow. The list's
// pointer is the file list's to show.
void Form1::coverControlsWhileBusy(bool busy) {
    static const char* const Covered = "pointerBeforeBusy";
    for (QWidget* control : findChildren<QWidget*>()) {
        if (control == m_listView1 || m_listView1->isAncestorOf(control))
            continue;
        const bool covered = control->property(Covered).isValid();
        if (busy && !covered) {
            control->setProperty(Covered, control->testAttribute(Qt::WA_SetCursor)
                                              ? QVariant(control->cursor())
                                              : QVariant(false));
            control->setCursor(control == m_pushButton2 ? Qt::ArrowCursor : Qt::WaitCursor);
        } else if (!busy && covered) {
            const QVariant before = control->property(Covered);
            if (before.typeId() == QMetaType::QCursor)
                control->setCursor(before.value<QCursor>());
            else
                control->unsetCursor();
            control->setProperty(Covered, QVariant());
        }
    }
}

void Form1::Form_Load() {
    GuardedProcedure procedure(m_report, procedure_id::FormLoad);

    procedure.step(100, [&] { ApplySkin(*this, m_programFiles.skin); });

    const QString& handPointerFile = m_programFiles.handPointer;
    if (procedure.test(102, [&] { return paths::FileExists(handPointerFile); }))
        procedure.step(104, [&] { pointer::setCustomPicture(*this, loadCursorPicture(handPointerFile)); });

    // The sample list is recorded while none of it is there; a second try follows when the first
    // recorded nothing.
    if (procedure.test(108, [&] { return filelist::sampleListNeedsRecording(m_settings); }))
        procedure.step(108, [&] { filelist::TakeSampleSnapshot(m_settings, m_programFiles.samplesFolder); });
    if (procedure.test(128, [&] { return filelist::sampleListNeedsRecording(m_settings); }))
        procedure.step(128, [&] { filelist::TakeSampleSnapshot(m_settings, m_programFiles.samplesFolder); });

    // Caption and icon both stand on line 130: the system's own numbering.
    procedure.step(130, [&] { setWindowTitle(ProductName); });
    procedure.step(130, [&] {
        QIcon icon;
        icon.addFile(QStringLiteral(":/icons/pellucine-48.png"));
        icon.addFile(QStringLiteral(":/icons/pellucine-128.png"));
        setWindowIcon(icon);
    });

    procedure.step(132, [&] {
        m_rows->setHeaderText(FileListModel::PathColumn, QStringLiteral("TGA File(s)"));
        m_rows->setHeaderText(FileListModel::ResultColumn, QStringLiteral("Result"));
    });
    procedure.step(134, [&] { fitListColumns(); });

    m_outputOptions->load(procedure);
    procedure.step(166, [&] { restoreSize(); });
}

void Form1::addWhenShown(QList<filelist::GivenPath> givenPaths) {
    m_givenPaths = std::move(givenPaths);
}

// Queued, so that the window is on the screen before the first rows are.
void Form1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_givenPaths.isEmpty())
        return;
    QMetaObject::invokeMethod(
        this, [this, given = std::exchange(m_givenPaths, {})] { m_fileList->addGivenPaths(given); },
        Qt::QueuedConnection);
}

void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    Form_Unload();
}

void Form1::Form_Unload() {
    // Closing ends the program at once, also in the middle of a run that pumps events: nothing
    // is saved (every setting was written when it changed), no destructor runs, and a converter
    // process started for the current row goes on by itself.
    m_seams.endProgram();
}
