#include "app/Form1.h"

#include "app/Inspector.h"
#include "overlay/OverlayRun.h"
#include "platform/system/SettingsStore.h"
#include "platform/widgets/ListView.h"
#include "platform/widgets/PictureBox.h"

#include <QAction>

void Form1::wireInspector()
{
    connect(mnuInspector, &QAction::triggered, this, &Form1::mnuInspector_Click);
}

void Form1::mnuInspector_Click()
{
    if (isBusy())
        return;
    openInspector();
}

void Form1::openInspector()
{
    if (!m_inspector) {
        m_inspector = std::make_unique<Inspector>(ListView1->model(), m_shell, m_settings);
        m_inspector->setWindowIcon(windowIcon());
        for (int run = 0; run < m_runs; ++run)
            m_inspector->runStarted();
    }
    const Surface &base = P->surface();
    m_inspector->setFallbackCanvas(QSize(base.width(), base.height()));
    m_inspector->open();
}

void Form1::restoreInspector()
{
    if (m_settings.GetGroupSetting(Inspector::SettingsGroup, Inspector::OpenKey) !=
        QLatin1String("true"))
        return;
    openInspector();
    // The main window stays the one in front, as at every start.
    activateWindow();
    raise();
}

void Form1::watchRun(OverlayContext &context)
{
    ++m_runs;
    if (m_inspector)
        m_inspector->runStarted();
    context.stepSaved = [this](const Surface &saved, const QString &path, int image, int images) {
        if (m_inspector)
            m_inspector->stepSaved(saved, path, image, images);
    };
    context.stopRequested = [this] { return m_inspector && m_inspector->stopRequested(); };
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
