#include "app/Inspector.h"

#include "app/BlendChoiceRow.h"
#include "app/EntryCheck.h"
#include "app/EntryTableModel.h"
#include "common/Shell.h"
#include "platform/imageio/Picture.h"
#include "platform/imageio/PictureHeaderCache.h"
#include "platform/imageio/Thumbnail.h"
#include "platform/system/SettingsStore.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A preview larger than this would cost more than a few milliseconds a step.
constexpr int PreviewLimit = 1024;
constexpr int GeometrySaveDelayMs = 300;

// The share as a small bar: a full cell stands for one half, the most any image weighs.
class ShareBarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, QModelIndex());
        const double share = index.data(EntryTableModel::ShareRole).toDouble();
        const QRect cell = option.rect.adjusted(3, 4, -3, -4);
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
    return device.boundedTo(QSize(PreviewLimit, PreviewLimit));
}

void CompositeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    if (m_image.isNull())
        return;
    QSizeF shown = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2,
                        shown.width(), shown.height());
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
    m_entries = new EntryTableModel(list, *m_headers, this);
    createControls();

    m_geometryTimer.setSingleShot(true);
    m_geometryTimer.setInterval(GeometrySaveDelayMs);
    connect(&m_geometryTimer, &QTimer::timeout, this, &Inspector::saveGeometryNow);
    connect(m_entries, &EntryTableModel::summaryChanged, this,
            [this] { SummaryLabel->setText(m_entries->summary()); });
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
    StepLabel =
        new QLabel(QStringLiteral("The composite shows here while a run goes on."), composite);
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
    auto *right = new QVBoxLayout(check);
    right->setContentsMargins(0, 0, 0, 0);
    BlendRow = new BlendChoiceRow(check);
    SummaryLabel = new QLabel(check);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setWordWrap(true);
    EntriesTable = new QTableView(check);
    EntriesTable->setObjectName(QStringLiteral("EntriesTable"));
    EntriesTable->setModel(m_entries);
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
    QHeaderView *columns = EntriesTable->horizontalHeader();
    columns->setStretchLastSection(true);
    const int digit = fontMetrics().horizontalAdvance(u'0');
    EntriesTable->setColumnWidth(EntryTableModel::Position, digit * 4);
    EntriesTable->setColumnWidth(EntryTableModel::File, digit * 18);
    EntriesTable->setColumnWidth(EntryTableModel::Share, digit * 10);
    EntriesTable->setColumnWidth(EntryTableModel::Bar, digit * 7);
    EntriesTable->setColumnWidth(EntryTableModel::Size, digit * 12);
    right->addWidget(BlendRow);
    right->addWidget(SummaryLabel);
    right->addWidget(EntriesTable, 1);

    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    resize(1040, 540);
    splitter->setSizes({420, 620});

    connect(BlendRow, &BlendChoiceRow::choiceChanged, m_entries, &EntryTableModel::setBlend);
    connect(OpenButton, &QPushButton::clicked, this, &Inspector::openOutput);
    connect(ShowInFolderButton, &QPushButton::clicked, this, &Inspector::showOutputFolder);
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
    StopButton->setEnabled(running && !m_stopRequested);
    const bool haveOutput = !running && !m_outputPath.isEmpty();
    OpenButton->setEnabled(haveOutput);
    ShowInFolderButton->setEnabled(haveOutput);
}

void Inspector::open()
{
    if (!m_placed) {
        m_placed = true;
        const QByteArray geometry = QByteArray::fromBase64(
            m_settings.GetGroupSetting(SettingsGroup, GeometryKey).toLatin1());
        if (!geometry.isEmpty())
            restoreGeometry(geometry);
    }
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    m_settings.SaveGroupSetting(SettingsGroup, OpenKey, QStringLiteral("true"));
}

void Inspector::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window: a run it watches goes on.
    saveGeometryNow();
    m_settings.SaveGroupSetting(SettingsGroup, OpenKey, QStringLiteral("false"));
    event->accept();
}

void Inspector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_entries->recheck();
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
    if (m_runs++ > 0)
        return;
    m_stopRequested = false;
    m_savedThisRun = false;
    StepLabel->setText(QStringLiteral("Running…"));
    updateButtons();
}

void Inspector::stepSaved(const Surface &saved, const QString &path, int image, int images)
{
    m_outputPath = path;
    m_savedThisRun = true;
    m_image = image;
    m_images = images;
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

void Inspector::runFinished()
{
    if (m_runs == 0 || --m_runs > 0)
        return;
    if (!m_savedThisRun)
        StepLabel->setText(m_stepText.isEmpty()
                               ? QStringLiteral("The composite shows here while a run goes on.")
                               : m_stepText);
    else if (m_image < m_images)
        StepLabel->setText(QStringLiteral("Stopped after ") + m_stepText);
    else
        StepLabel->setText(QStringLiteral("Done: ") + m_stepText);
    m_stopRequested = false;
    m_entries->recheck();
    updateButtons();
}

void Inspector::setFallbackCanvas(QSize size)
{
    m_entries->setFallbackCanvas(size);
}

void Inspector::showPreview(const QImage &image)
{
    Preview->setImage(image);
}

void Inspector::openOutput()
{
    if (!m_outputPath.isEmpty())
        m_shell.openFile(m_outputPath);
}

void Inspector::showOutputFolder()
{
    if (!m_outputPath.isEmpty())
        m_shell.openFolder(QFileInfo(m_outputPath).absolutePath());
}
