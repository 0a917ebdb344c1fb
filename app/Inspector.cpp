/*
 * Builds the inspector window. On the left are a preview of the composite, a step label and three
 * buttons. On the right are the blend and step-keeping choices, a summary, and a table of entries
 * that EntryTableModel draws from the main list's model. The main window drives it through
 * runStarted, imageInHand, stepSaved, entryFailed and runFinished; m_runs counts overlapping runs,
 * so only the first start and the last finish reset or settle the window's state. The model's
 * decode check runs only while the window is shown and no run is going. Whether the window is
 * open, and its geometry, are kept in the settings store; the geometry is written once moves and
 * resizes settle.
 */
#include "app/Inspector.h"

#include "app/BlendChoiceRow.h"
#include "app/EntryCheck.h"
#include "app/EntryTableModel.h"
#include "app/StepKeepingRow.h"
#include "common/Shell.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/PictureHeaderCache.h"
#include "platform/imageio/Thumbnail.h"
#include "platform/system/SettingsStore.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A preview larger than this would cost more than a few milliseconds a step.
constexpr int PreviewLimit = 1024;
// Each move or resize restarts a single-shot timer of this length, so dragging the window writes
// its geometry once, after the drag stops.
constexpr int GeometrySaveDelayMs = 300;

// The gap above the first row that changes a grey level, where the line is drawn.
int greyLineGap(const QWidget *view)
{
    // One text line high, so the italic caption drawn in the gap fits.
    return view->fontMetrics().height();
}

// Cells of the row below the line keep their content below the gap.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // A copy, so the gap is taken out of this cell's rectangle only.
        QStyleOptionViewItem cell(option);
        const auto *view = qobject_cast<const EntriesView *>(option.widget);
        // Only the row that EntriesView has marked for the grey line is shifted down. Other rows,
        // and any other view, paint unchanged.
        if (view && index.row() == view->greyLineRow())
            cell.rect.setTop(cell.rect.top() + greyLineGap(view));
        paintCell(painter, cell, index);
    }

protected:
    // The hook that subclasses override. The base paints the cell as a plain styled item.
    virtual void paintCell(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index) const
    {
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// The share as a small bar: a full cell stands for one half, the most any image weighs.
class ShareBarDelegate : public EntryDelegate {
public:
    using EntryDelegate::EntryDelegate;

protected:
    void paintCell(QPainter *painter, const QStyleOptionViewItem &option,
                   const QModelIndex &index) const override
    {
        // Painted with an empty index, so only the background and selection show, with no text.
        QStyledItemDelegate::paint(painter, option, QModelIndex());
        const double share = index.data(EntryTableModel::ShareRole).toDouble();
        const QRect cell = option.rect.adjusted(3, 4, -3, -4);
        // The bar's width is the share doubled and capped at 1. In a 100 px cell, a share of 0.25
        // fills 50 px, and a share of 0.5 or more fills the whole cell.
        const int width = int(std::lround(cell.width() * std::min(1.0, share * 2)));
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(option.palette.color(QPalette::Midlight));
        painter->drawRect(cell);
        if (width > 0) {
            painter->setBrush(option.palette.color(QPalette::Highlight));
            painter->drawRect(QRect(cell.topLeft(), QSize(width, cell.height())));
        }
        painter->restore();
    }
};

} // namespace

EntriesView::EntriesView(QWidget *parent) : QTableView(parent) {}

void EntriesView::setModel(QAbstractItemModel *model)
{
    QTableView::setModel(model);
    // Every insertion, removal or reset can change how many rows lie below one grey level, so the
    // line is placed again each time.
    connect(model, &QAbstractItemModel::rowsInserted, this, &EntriesView::placeGreyLine);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &EntriesView::placeGreyLine);
    connect(model, &QAbstractItemModel::modelReset, this, &EntriesView::placeGreyLine);
    placeGreyLine();
}

void EntriesView::placeGreyLine()
{
    // A reset forgets every section's size.
    QHeaderView *rows = verticalHeader();
    const int plain = rows->defaultSectionSize();
    // The old line row, if it still exists, goes back to the plain height before a new one is
    // chosen.
    if (m_lineRow >= 0 && m_lineRow < rows->count())
        rows->resizeSection(m_lineRow, plain);
    const auto *entries = qobject_cast<const EntryTableModel *>(model());
    const int below = entries ? entries->rowsBelowOneGreyLevel() : 0;
    // The line goes above the row at index below. With below 3 of 10 rows, row 3 (the fourth)
    // grows by the gap. With 0 rows, or all 10, there is no line (-1).
    m_lineRow = below > 0 && below < rows->count() ? below : -1;
    if (m_lineRow >= 0)
        rows->resizeSection(m_lineRow, plain + greyLineGap(this));
}

void EntriesView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (m_lineRow < 0)
        return;
    const int top = rowViewportPosition(m_lineRow);
    const int gap = greyLineGap(this);
    // Skips the drawing when the gap band lies wholly above or below the viewport.
    if (top + gap < 0 || top > viewport()->height())
        return;
    QPainter painter(viewport());
    const QRect band(0, top, viewport()->width(), gap);
    // The band is filled first, so the taller row's own background does not show behind the
    // caption.
    painter.fillRect(band, palette().color(QPalette::Base));
    QFont caption = font();
    caption.setItalic(true);
    painter.setFont(caption);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QRect used;
    // Receives the drawn text's bounding rectangle, so the rule starts 6 px after the caption
    // whatever its length.
    painter.drawText(band.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, GreyLineText,
                     &used);
    const int y = band.center().y();
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawLine(used.right() + 6, y, band.right() - 2, y);
}

CompositeView::CompositeView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(160, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CompositeView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

QSize CompositeView::bound() const
{
    const qreal ratio = devicePixelRatioF();
    const QSize device(int(width() * ratio), int(height() * ratio));
    // The preview is made in device pixels but capped at PreviewLimit on each side. An 800×600
    // view at ratio 2 gives 1600×1200, which is bounded to 1024×1024.
    return device.boundedTo(QSize(PreviewLimit, PreviewLimit));
}

void CompositeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    if (m_image.isNull())
        return;
    // Scaled to fit the widget while keeping its aspect ratio, then centred. The dark fill shows
    // in the margins.
    QSizeF shown = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2,
                        shown.width(), shown.height());
    // Smoothing is asked for only when the image is shrunk, that is when its shown width in device
    // pixels is less than its own width.
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          shown.width() * devicePixelRatioF() < m_image.width());
    painter.drawImage(target, m_image);
}

Inspector::Inspector(QAbstractItemModel *list, Shell &shell, SettingsStore &settings)
    : QWidget(nullptr), m_shell(shell), m_settings(settings),
      m_headers(std::make_unique<PictureHeaderCache>())
{
    setObjectName(QStringLiteral("Inspector"));
    setWindowTitle(Title);
    setWindowFlag(Qt::Window);
    // Owned by this window as a child object.
    m_entries = new EntryTableModel(list, *m_headers, this);
    createControls();
    createKeys();

    m_geometryTimer.setSingleShot(true);
    m_geometryTimer.setInterval(GeometrySaveDelayMs);
    connect(&m_geometryTimer, &QTimer::timeout, this, &Inspector::saveGeometryNow);
    // Each summary change refits the label's height, since a longer summary can wrap onto more
    // lines.
    connect(m_entries, &EntryTableModel::summaryChanged, this, [this] {
        SummaryLabel->setText(m_entries->summary());
        fitSummary();
        // An emptied list leaves nothing for the last run's composite to stand for.
        if (m_entries->rowCount() == 0 && m_runs == 0 && !m_stepText.isEmpty())
            resetPreview();
    });
    SummaryLabel->setText(m_entries->summary());
    updateButtons();
}

Inspector::~Inspector() = default;

void Inspector::createControls()
{
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(splitter);

    auto *composite = new QWidget(splitter);
    auto *left = new QVBoxLayout(composite);
    left->setContentsMargins(0, 0, 0, 0);
    Preview = new CompositeView(composite);
    Preview->setObjectName(QStringLiteral("Preview"));
    StepLabel = new QLabel(IdleText, composite);
    StepLabel->setObjectName(QStringLiteral("StepLabel"));
    StepLabel->setWordWrap(true);
    OpenButton = new QPushButton(QStringLiteral("Open"), composite);
    OpenButton->setObjectName(QStringLiteral("OpenButton"));
    ShowInFolderButton = new QPushButton(QStringLiteral("Show in folder"), composite);
    ShowInFolderButton->setObjectName(QStringLiteral("ShowInFolderButton"));
    StopButton = new QPushButton(QStringLiteral("Stop after this image"), composite);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(OpenButton);
    buttons->addWidget(ShowInFolderButton);
    buttons->addStretch();
    buttons->addWidget(StopButton);
    left->addWidget(Preview, 1);
    left->addWidget(StepLabel);
    left->addLayout(buttons);

    auto *check = new QWidget(splitter);
    // Wide enough for the summary in three lines and the numbers beside a name.
    check->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    auto *right = new QVBoxLayout(check);
    right->setContentsMargins(0, 0, 0, 0);
    BlendRow = new BlendChoiceRow(check);
    KeepRow = new StepKeepingRow(m_shell, check);
    SummaryLabel = new QLabel(check);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setWordWrap(true);
    // A splitter's pane does not grow for a wrapped label by itself.
    SummaryLabel->installEventFilter(this);
    EntriesTable = new EntriesView(check);
    EntriesTable->setObjectName(QStringLiteral("EntriesTable"));
    EntriesTable->setItemDelegate(new EntryDelegate(EntriesTable));
    // The bar column gets its own delegate. Every other column uses the plain one, which only
    // keeps the grey-line gap.
    EntriesTable->setItemDelegateForColumn(EntryTableModel::Bar,
                                           new ShareBarDelegate(EntriesTable));
    EntriesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    EntriesTable->setSelectionMode(QAbstractItemView::SingleSelection);
    EntriesTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    EntriesTable->setWordWrap(false);
    EntriesTable->setShowGrid(false);
    EntriesTable->verticalHeader()->hide();
    // Fixed row heights and column widths: a thousand rows never get measured.
    EntriesTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    EntriesTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The model after the row heights: the grey line's row is sized against them.
    EntriesTable->setModel(m_entries);
    QHeaderView *columns = EntriesTable->horizontalHeader();
    // Numbers are never cut; names and what happens share the room left.
    const QFontMetrics metrics = fontMetrics();
    // Width of the widest expected text plus 16 px for cell padding.
    const auto fit = [&](const QString &widest) { return metrics.horizontalAdvance(widest) + 16; };
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize) + 6;
    // The position column also leaves room for a small icon beside the number.
    EntriesTable->setColumnWidth(EntryTableModel::Position, fit(QStringLiteral("99999")) + icon);
    EntriesTable->setColumnWidth(EntryTableModel::Share, fit(QStringLiteral("< 0.01%")));
    EntriesTable->setColumnWidth(EntryTableModel::Bar, fit(QStringLiteral("Weight")));
    EntriesTable->setColumnWidth(EntryTableModel::Size, fit(QStringLiteral("10000 × 10000")));
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(EntryTableModel::File, QHeaderView::Stretch);
    columns->setSectionResizeMode(EntryTableModel::Status, QHeaderView::Stretch);
    // Never fewer than a few rows, whatever the window's size.
    EntriesTable->setMinimumHeight(columns->sizeHint().height() +
                                   5 * EntriesTable->verticalHeader()->defaultSectionSize());
    // Table rows are 0-based and list positions 1-based, so row 0 is sent as position 1. An
    // invalid current index, as after a reset, sends nothing.
    connect(EntriesTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    emit entrySelected(current.row() + 1);
            });
    // The two choices' boxes line up under each other.
    const int labels =
        std::max(BlendRow->BlendLabel->sizeHint().width(), KeepRow->KeepLabel->sizeHint().width());
    BlendRow->BlendLabel->setMinimumWidth(labels);
    KeepRow->KeepLabel->setMinimumWidth(labels);
    right->addWidget(BlendRow);
    right->addWidget(KeepRow);
    right->addWidget(SummaryLabel);
    right->addWidget(EntriesTable, 1);

    // A smaller window takes its width from the preview first.
    splitter->setChildrenCollapsible(false);
    // Extra width goes to the two panes in the ratio 1 to 2. The panes start at 400 and 640.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    resize(DefaultSize);
    splitter->setSizes({400, 640});

    // What a screen reader says; buttons and labels name themselves by their text.
    Preview->setAccessibleName(QStringLiteral("Composite"));
    Preview->setAccessibleDescription(
        QStringLiteral("The composite output.bmp holds after the last saved step"));
    OpenButton->setAccessibleDescription(
        QStringLiteral("Opens output.bmp in the desktop's image viewer"));
    ShowInFolderButton->setAccessibleDescription(
        QStringLiteral("Opens the folder that holds output.bmp"));
    StopButton->setAccessibleDescription(
        QStringLiteral("Ends the run once the current image is saved"));
    SummaryLabel->setAccessibleName(QStringLiteral("Summary"));
    EntriesTable->setAccessibleName(QStringLiteral("Entries"));
    EntriesTable->setAccessibleDescription(
        QStringLiteral("Each list entry's share of the result, its size and what the run "
                       "will do with it"));
    splitter->setAccessibleName(QStringLiteral("Composite and entries"));

    connect(BlendRow, &BlendChoiceRow::choiceChanged, m_entries, &EntryTableModel::setBlend);
    connect(BlendRow, &BlendChoiceRow::choiceChanged, KeepRow, &StepKeepingRow::setBlend);
    connect(OpenButton, &QPushButton::clicked, this, &Inspector::openOutput);
    connect(ShowInFolderButton, &QPushButton::clicked, this, &Inspector::showOutputFolder);
    // Only raises a flag, which the run reads through stopRequested. The label's wording depends
    // on whether a step has been saved yet.
    connect(StopButton, &QPushButton::clicked, this, [this] {
        m_stopRequested = true;
        StepLabel->setText(m_stepText.isEmpty()
                               ? QStringLiteral("Stopping after the next saved image…")
                               : m_stepText + QStringLiteral(" · stopping after this image…"));
        updateButtons();
    });
}

BlendChoice Inspector::blendChoice() const
{
    return BlendRow->choice();
}

void Inspector::updateButtons()
{
    const bool running = m_runs > 0;
    // Stop is enabled only during a run that has not been asked to stop. Open and show-in-folder
    // are enabled only between runs, and only once some step has been saved.
    StopButton->setEnabled(running && !m_stopRequested);
    const bool haveOutput = !running && !m_outputPath.isEmpty();
    OpenButton->setEnabled(haveOutput);
    ShowInFolderButton->setEnabled(haveOutput);
}

void Inspector::createKeys()
{
    // Esc and Ctrl+W close a tool window; Ctrl+I closes it as it opened it.
    for (const QKeySequence &key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W),
          QKeySequence(Qt::CTRL | Qt::Key_I)}) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

// Puts a window of the given outer size beside the main frame, on whichever side has more room
// (the right on a tie). It is trimmed to that room when the room is at least MinimumUsefulWidth or
// already wide enough. Otherwise it is pushed against that side's screen edge. Its top follows the
// main frame's top, kept on screen.
QRect Inspector::PlaceBeside(const QRect &mainFrame, QSize size, const QRect &available)
{
    // The size is first limited to the available area, so the window never starts larger than the
    // screen.
    QRect placed(QPoint(), size.boundedTo(available.size()));
    const int roomRight = available.right() - mainFrame.right() - Gap;
    const int roomLeft = mainFrame.left() - available.left() - Gap;
    const bool right = roomRight >= roomLeft;
    const int room = std::max(roomRight, roomLeft);
    if (room >= MinimumUsefulWidth || room >= placed.width()) {
        placed.setWidth(std::min(placed.width(), room));
        if (right)
            placed.moveLeft(mainFrame.right() + 1 + Gap);
        else
            placed.moveRight(mainFrame.left() - 1 - Gap);
    } else if (right) {
        // No useful room on either side: as little of the main window covered as can be.
        placed.moveRight(available.right());
    } else {
        placed.moveLeft(available.left());
    }
    // The upper bound is at least available.top(), so std::clamp always gets lo ≤ hi. A window
    // taller than the screen area then starts at its top.
    const int top = std::clamp(mainFrame.top(), available.top(),
                               std::max(available.top(), available.bottom() + 1 - placed.height()));
    placed.moveTop(top);
    return placed;
}

void Inspector::open(const QWidget &mainWindow, bool activate)
{
    const QRect mainFrame = mainWindow.frameGeometry();
    // The saved geometry is applied only the first time this object opens. Later opens keep
    // wherever the user left it.
    if (!m_restored) {
        m_restored = true;
        const QByteArray geometry = QByteArray::fromBase64(
            m_settings.GetGroupSetting(SettingsGroup, GeometryKey).toLatin1());
        // Empty or unreadable settings count as nothing restored, and the window is placed fresh.
        bool restored = !geometry.isEmpty() && restoreGeometry(geometry);
        // The main window starts centred every time: a saved place over it moves
        // beside it, its size kept.
        if (!restored || frameGeometry().intersects(mainFrame)) {
            const QScreen *screen = QGuiApplication::screenAt(mainFrame.center());
            if (!screen)
                screen = this->screen();
            if (screen) {
                // Before it was first shown its frame is unknown: the main window's
                // frame is as good a guess as any.
                const QMargins frame = testAttribute(Qt::WA_WState_Created) && windowHandle()
                                           ? frameOf(*this)
                                           : frameOf(mainWindow);
                const QRect outer =
                    PlaceBeside(mainFrame, size().grownBy(frame), screen->availableGeometry());
                setGeometry(outer.marginsRemoved(frame));
            }
        }
    }
    if (isMinimized())
        showNormal();
    // Without activation the window appears without taking the focus from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    show();
    if (activate) {
        raise();
        activateWindow();
    }
    // Remembered as open, so restoreInspector reopens it at the next start.
    m_settings.SaveGroupSetting(SettingsGroup, OpenKey, QStringLiteral("true"));
}

QMargins Inspector::frameOf(const QWidget &window)
{
    const QRect outer = window.frameGeometry(), inner = window.geometry();
    // Frame thickness on each side: the gap between the outer frame and the client area.
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool Inspector::eventFilter(QObject *watched, QEvent *event)
{
    // The label's width changes with the splitter pane, so the height it needs is measured again
    // on every resize.
    if (watched == SummaryLabel && event->type() == QEvent::Resize)
        fitSummary();
    return QWidget::eventFilter(watched, event);
}

void Inspector::fitSummary()
{
    const int needed = SummaryLabel->heightForWidth(SummaryLabel->width());
    // Set only when it changes, so a resize that needs no new height does not start another layout
    // pass.
    if (needed > 0 && needed != SummaryLabel->minimumHeight())
        SummaryLabel->setMinimumHeight(needed);
}

void Inspector::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window: a run it watches goes on.
    saveGeometryNow();
    m_settings.SaveGroupSetting(SettingsGroup, OpenKey, QStringLiteral("false"));
    // The decode check stops while the window is closed, and showEvent starts it again.
    m_entries->setDecodeCheck(false);
    event->accept();
    // Lets the main window raise itself and take back the focus.
    emit closedByUser();
}

void Inspector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Entries may have changed while the window was hidden. The decode check starts only when no
    // run is going.
    m_entries->recheck();
    if (m_runs == 0)
        m_entries->setDecodeCheck(true);
    // Steps saved while the window was closed were not drawn; the file holds the last.
    if (m_previewStale && !m_outputPath.isEmpty()) {
        m_previewStale = false;
        try {
            showPreview(Thumbnail::Make(Picture::Load(m_outputPath), Preview->bound()));
        } catch (...) {
            // Only a picture for the eye; the label still tells the step.
        }
    }
}

void Inspector::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        m_geometryTimer.start();
}

void Inspector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        m_geometryTimer.start();
}

void Inspector::saveGeometryNow()
{
    m_geometryTimer.stop();
    m_settings.SaveGroupSetting(SettingsGroup, GeometryKey,
                                QString::fromLatin1(saveGeometry().toBase64()));
}

void Inspector::runStarted()
{
    // Only the first of overlapping runs resets failures, the stop flag and the label. Later ones
    // just add to the count.
    if (m_runs++ > 0)
        return;
    m_entries->clearFailures();
    // The run has the machine to itself; the check goes on after it.
    m_entries->setDecodeCheck(false);
    m_stopRequested = false;
    m_savedThisRun = false;
    StepLabel->setText(QStringLiteral("Running…"));
    updateButtons();
}

void Inspector::stepSaved(const Surface &saved, const QString &path, int image, int images)
{
    // Kept for the Open and Show-in-folder buttons, which use the last path saved.
    m_outputPath = path;
    m_savedThisRun = true;
    m_image = image;
    m_images = images;
    // For example, "image 3 of 10 · " followed by the saved surface's size text.
    m_stepText = QStringLiteral("image %1 of %2 · %3")
                     .arg(image)
                     .arg(images)
                     .arg(EntryCheck::SizeText(QSize(saved.width(), saved.height())));
    StepLabel->setText(m_stopRequested ? m_stepText + QStringLiteral(" · stopping…") : m_stepText);
    // Made now, from the pixels just saved: the run changes them again next step.
    if (isVisible() && !isMinimized()) {
        showPreview(Thumbnail::Make(saved, Preview->bound()));
        // Painted at once: the run may decode the next image before it yields again.
        Preview->repaint();
        StepLabel->repaint();
        emit previewUpdated(image);
    } else {
        m_previewStale = true;
    }
}

void Inspector::imageInHand(int image)
{
    m_entries->setImageInHand(image);
    // The table follows the image being worked on only while it is shown. Image 0, sent when a run
    // finishes, only clears the mark.
    if (image > 0 && image <= m_entries->rowCount() && isVisible())
        EntriesTable->scrollTo(m_entries->index(image - 1, 0));
}

void Inspector::entryFailed(const QString &path, const QString &report)
{
    m_entries->entryFailed(path, report);
}

void Inspector::selectEntry(int position)
{
    const int row = position - 1;
    // Stops the echo between the two windows. A row chosen here emits entrySelected, the main list
    // selects it and reports its current row back, and that call ends here.
    if (row == EntriesTable->currentIndex().row())
        return;
    // Position 0, which the list reports when it has no selection, or a row out of range clears
    // the table's selection.
    if (row < 0 || row >= m_entries->rowCount()) {
        EntriesTable->clearSelection();
        return;
    }
    EntriesTable->selectRow(row);
    EntriesTable->scrollTo(m_entries->index(row, 0));
}

void Inspector::runFinished()
{
    // A finish with no matching start does nothing. With overlapping runs, only the last finish
    // settles the window.
    if (m_runs == 0 || --m_runs > 0)
        return;
    m_entries->setImageInHand(0);
    KeepRow->finish();
    // With no save this run, the label shows the last step or idle. After saving image 4 of 10 it
    // reads "Stopped after image 4 of 10 · …". After 10 of 10 it reads "Done: …".
    if (!m_savedThisRun)
        StepLabel->setText(m_stepText.isEmpty() ? IdleText : m_stepText);
    else if (m_image < m_images)
        StepLabel->setText(QStringLiteral("Stopped after ") + m_stepText);
    else
        StepLabel->setText(QStringLiteral("Done: ") + m_stepText);
    m_stopRequested = false;
    m_entries->recheck();
    // The decode check resumes only while the window is shown.
    m_entries->setDecodeCheck(isVisible());
    updateButtons();
}

void Inspector::keepSteps(OverlayContext &context)
{
    KeepRow->keep(context);
}

void Inspector::setFallbackCanvas(QSize size)
{
    m_entries->setFallbackCanvas(size);
}

void Inspector::resetPreview()
{
    // Clears the step text so that later runs and stops do not quote a composite that no longer
    // stands for the list.
    m_stepText.clear();
    m_previewStale = false;
    Preview->setImage({});
    StepLabel->setText(IdleText);
}

void Inspector::showPreview(const QImage &image)
{
    Preview->setImage(image);
}

void Inspector::openOutput()
{
    // With nothing saved yet, the button does nothing.
    if (!m_outputPath.isEmpty())
        m_shell.openFile(m_outputPath);
}

void Inspector::showOutputFolder()
{
    if (!m_outputPath.isEmpty())
        m_shell.openFolder(QFileInfo(m_outputPath).absolutePath());
}
