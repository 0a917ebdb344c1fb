#include "app/Form1.h"

#include "app/Inspector.h"
#include "overlay/OverlayRun.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/PictureBox.h"

#include <QAction>
#include <QItemSelectionModel>

void Form1::wireInspector()
{
    connect(mnuInspector, &QAction::triggered, this, &Form1::mnuInspector_Click);
}

void Form1::mnuInspector_Click()
{
    if (isBusy())
        return;
    // Ctrl+I toggles: the same key closes an open inspector.
    if (m_inspector && m_inspector->isVisible() && !m_inspector->isMinimized())
        m_inspector->close();
    else
        openInspector();
}

void Form1::openInspector(bool activate)
{
    if (!m_inspector) {
        m_inspector = std::make_unique<Inspector>(ListView1->model(), m_shell, m_settings);
        m_inspector->setWindowIcon(windowIcon());
        for (int run = 0; run < m_runs; ++run)
            m_inspector->runStarted();
        for (auto failed = m_failedEntries.cbegin(); failed != m_failedEntries.cend(); ++failed)
            m_inspector->entryFailed(failed.key(), failed.value());
        // A row selected in either window selects the same entry in the other.
        connect(m_inspector.get(), &Inspector::entrySelected, this, [this](int position) {
            if (position != ListView1->selectedPosition() && position <= ListView1->count()) {
                ListView1->select(position);
                ListView1->ensureVisible(position);
            }
        });
        connect(
            ListView1->selectionModel(), &QItemSelectionModel::currentRowChanged, m_inspector.get(),
            [this](const QModelIndex &current) { m_inspector->selectEntry(current.row() + 1); });
        m_inspector->selectEntry(ListView1->selectedPosition());
        // The focus goes back to the window the inspector was opened from.
        connect(m_inspector.get(), &Inspector::closedByUser, this, [this] {
            if (isVisible()) {
                raise();
                activateWindow();
            }
        });
    }
    const Surface &base = P->surface();
    m_inspector->setFallbackCanvas(QSize(base.width(), base.height()));
    m_inspector->open(*this, activate);
}

void Form1::restoreInspector()
{
    if (m_settings.GetGroupSetting(Inspector::SettingsGroup, Inspector::OpenKey) !=
        QLatin1String("true"))
        return;
    // The main window stays the active one, as at every start: F1 and Ctrl+Q work at once.
    openInspector(false);
    activateWindow();
}

void Form1::watchRun(OverlayContext &context)
{
    if (m_runs++ == 0)
        m_failedEntries.clear();
    // The window's own blend unless the inspector chose another.
    context.blend = m_inspector ? m_inspector->blendChoice() : BlendChoice{};
    if (m_inspector)
        m_inspector->runStarted();
    context.imageInHand = [this](int image) {
        if (m_inspector)
            m_inspector->imageInHand(image);
    };
    context.failureReported = [this](int image, const QString &report) {
        if (image < 1 || image > ListView1->count())
            return;
        const QString path = ListView1->text(image);
        if (m_failedEntries.contains(path))
            return;
        m_failedEntries.insert(path, report);
        if (m_inspector)
            m_inspector->entryFailed(path, report);
    };
    context.stepSaved = [this](const Surface &saved, const QString &path, int image, int images) {
        if (m_inspector)
            m_inspector->stepSaved(saved, path, image, images);
    };
    context.stopRequested = [this] { return m_inspector && m_inspector->stopRequested(); };
    // Steps are kept by one run at a time: one started in another's yield keeps none.
    if (m_inspector && m_runs == 1)
        m_inspector->keepSteps(context);
}

void Form1::runEnded()
{
    --m_runs;
    if (!m_inspector)
        return;
    m_inspector->runFinished();
    // A next run whose first entry does not load keeps this base.
    const Surface &base = P->surface();
    m_inspector->setFallbackCanvas(QSize(base.width(), base.height()));
}
