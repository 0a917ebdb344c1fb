/*
 * Turns the text options for keeping a run's steps into checked settings, and keeps each saved
 * composite as a numbered PNG frame, a video frame, or both. parse checks the texts in turn and
 * returns the first problem as a sentence, and writes its result only when every text passes;
 * refusalFor turns the settings down for the median mode. A StepKeeper is hooked into a run by
 * watch. The video is opened at the first saved step, sized from that step's canvas, and finish
 * hands it the hold in frames. Each of the two outputs stops for good after its first failure,
 * which is reported once.
 */
#include "overlay/StepKeeping.h"

#include "overlay/OverlayRun.h"
#include "platform/imageio/Surface.h"
#include "platform/system/TerminationSignals.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

constexpr int MostFps = 240;
constexpr double MostHoldSeconds = 3600;
// H.264's largest level takes 8192 × 4320; a WebP is smaller still.
constexpr int MostSide = 8192;

QString quoted(const QString &text)
{
    return u'\'' + text + u'\'';
}

} // namespace

const QStringList &StepKeeping::presetNames()
{
    static const QStringList names{QStringLiteral("fastest"), QStringLiteral("fast"),
                                   QStringLiteral("small")};
    return names;
}

QString StepKeeping::parse(const Texts &texts, StepKeeping &out)
{
    // Built in a local so that a refused text leaves out as it was.
    StepKeeping keeping;
    if (!texts.frames.isEmpty()) {
        if (!QFileInfo(texts.frames).isDir())
            return QStringLiteral("the frames folder ") + quoted(texts.frames) +
                   QStringLiteral(" does not exist");
        keeping.framesFolder = texts.frames;
    }
    if (!texts.video.isEmpty()) {
        if (!VideoWriter::containerFor(texts.video))
            return QStringLiteral("the video ") + quoted(texts.video) +
                   QStringLiteral(" has an unknown type: name it .mp4, .webm or .webp");
        const QFileInfo video(texts.video);
        if (video.isDir())
            return QStringLiteral("the video ") + quoted(texts.video) +
                   QStringLiteral(" is a folder");
        if (!video.absoluteDir().exists())
            return QStringLiteral("the folder of the video ") + quoted(texts.video) +
                   QStringLiteral(" does not exist");
        keeping.videoFile = texts.video;
    }
    if (!texts.fps.isEmpty()) {
        bool ok = false;
        keeping.fps = texts.fps.toInt(&ok);
        if (!ok || keeping.fps < 1 || keeping.fps > MostFps)
            return QStringLiteral("the frame rate ") + quoted(texts.fps) +
                   QStringLiteral(" is not a whole number from 1 to %1").arg(MostFps);
    }
    if (!texts.videoSize.isEmpty()) {
        // At most five digits a side, so toInt cannot overflow; the range is checked below. For
        // example, "fit:1280x720" captures "fit:", 1280 and 720.
        static const QRegularExpression pattern(QStringLiteral("^(fit:)?(\\d{1,5})x(\\d{1,5})$"));
        const QRegularExpressionMatch match = pattern.match(texts.videoSize);
        const int width = match.hasMatch() ? match.captured(2).toInt() : 0;
        const int height = match.hasMatch() ? match.captured(3).toInt() : 0;
        if (!match.hasMatch())
            return QStringLiteral("the video size ") + quoted(texts.videoSize) +
                   QStringLiteral(" is not WIDTHxHEIGHT or fit:WIDTHxHEIGHT");
        // Group 1 is captured only when the text starts with "fit:".
        keeping.fitVideo = match.hasCaptured(1);
        if (width < 2 || height < 2 || width > MostSide || height > MostSide)
            return QStringLiteral("the video size ") + quoted(texts.videoSize) +
                   QStringLiteral(" is not from 2 to %1 pixels a side").arg(MostSide);
        // A fitted size is made even; a size given exactly must be.
        if (!keeping.fitVideo && (width % 2 != 0 || height % 2 != 0))
            return QStringLiteral("the video size ") + quoted(texts.videoSize) +
                   QStringLiteral(" has an odd side: video frames need even sides");
        keeping.videoSize = QSize(width, height);
    }
    if (!texts.hold.isEmpty()) {
        bool ok = false;
        keeping.holdSeconds = texts.hold.toDouble(&ok);
        // Written as !(x >= 0) so that a NaN, which compares false, is refused as well.
        if (!ok || !(keeping.holdSeconds >= 0) || keeping.holdSeconds > MostHoldSeconds)
            return QStringLiteral("the hold ") + quoted(texts.hold) +
                   QStringLiteral(" is not a number of seconds from 0 to %1").arg(MostHoldSeconds);
    }
    if (!texts.preset.isEmpty()) {
        // The position in presetNames becomes the VideoWriter::Preset value, so the list's order
        // must match that enum's order.
        const qsizetype index = presetNames().indexOf(texts.preset);
        if (index < 0)
            return QStringLiteral("the video preset ") + quoted(texts.preset) +
                   QStringLiteral(" is not one of ") + presetNames().join(QStringLiteral(", "));
        keeping.preset = VideoWriter::Preset(index);
    }
    out = keeping;
    return {};
}

QString StepKeeping::refusalFor(const BlendChoice &blend, const ChoiceNames &names) const
{
    // The median composes all images at once and so has no steps to keep.
    if (blend.mode != BlendMode::Median || !keepsAny())
        return {};
    // The video's name is used when a video is set, else the frames folder's name.
    return (videoFile.isEmpty() ? names.frames : names.video) +
           QStringLiteral(" keeps the steps of a run, and the ") + BlendModeName(blend.mode) +
           QStringLiteral(" mode has none: it composes all images at once");
}

QSize StepKeeping::videoSizeFor(QSize canvas) const
{
    if (!fitVideo)
        return videoSize;
    // Capped at 1, so the video is never larger than the canvas. For example, a 1920x1080 canvas
    // in a 1280x1280 box scales by 0.667 to 1280x720.
    const double scale = std::min({1.0, double(videoSize.width()) / canvas.width(),
                                   double(videoSize.height()) / canvas.height()});
    // Rounds to the nearest even side, at least 2, since video frames need even sides.
    const auto even = [](double side) { return std::max(2, int(std::lround(side / 2)) * 2); };
    QSize fitted(even(canvas.width() * scale), even(canvas.height() * scale));
    // Rounding up to even never leaves the box.
    if (fitted.width() > videoSize.width())
        fitted.setWidth(videoSize.width() & ~1);
    if (fitted.height() > videoSize.height())
        fitted.setHeight(videoSize.height() & ~1);
    return fitted;
}

StepKeeper::StepKeeper(StepKeeping keeping, int images, Report report)
    : m_keeping(std::move(keeping)), m_report(std::move(report))
{
    // As many digits as the steps need, at least five: names sort in step order.
    m_digits = std::max(5, int(QString::number(std::max(1, images - 1)).size()));
    if (!m_keeping.framesFolder.isEmpty())
        m_png = std::make_unique<PngWriter>();
}

StepKeeper::~StepKeeper() = default;

QString StepKeeper::framePath(int number) const
{
    return QDir(m_keeping.framesFolder)
        .filePath(QStringLiteral("frame-%1.png").arg(number, m_digits, 10, QLatin1Char('0')));
}

void StepKeeper::reportOnce(bool &stopped, const QString &path, const QString &reason)
{
    // The flag it is given stops that output, so later steps add no second report; m_failed marks
    // the whole keeper.
    stopped = true;
    m_failed = true;
    if (m_report)
        m_report(path, reason);
}

void StepKeeper::stepSaved(const Surface &saved)
{
    if (m_png && !m_framesStopped) {
        // Numbers count only the frames written, so they run from 1 without gaps.
        const QString path = framePath(m_framesWritten + 1);
        QString problem;
        {
            // A signal waits for the frame: none is left half written.
            const TerminationDeferred deferred;
            problem = m_png->write(saved, path);
        }
        if (problem.isEmpty())
            ++m_framesWritten;
        else
            reportOnce(m_framesStopped, path, problem);
    }
    if (m_keeping.videoFile.isEmpty() || m_videoStopped)
        return;
    // Opened at the first step, because the fitted size depends on the canvas of the saved
    // surface.
    if (!m_video.isOpen()) {
        const QSize canvas(saved.width(), saved.height());
        const QString problem =
            m_video.open(m_keeping.videoFile, *VideoWriter::containerFor(m_keeping.videoFile),
                         m_keeping.preset, m_keeping.videoSizeFor(canvas), canvas, m_keeping.fps);
        if (!problem.isEmpty())
            return reportOnce(m_videoStopped, m_keeping.videoFile, problem);
    }
    const QString problem = m_video.add(saved);
    if (!problem.isEmpty())
        reportOnce(m_videoStopped, m_keeping.videoFile, problem);
}

void StepKeeper::watch(OverlayContext &context)
{
    // Any watcher already set is moved into the new one and runs after the keeper's own step. The
    // lambda captures this, so the keeper must outlive the run.
    context.stepSaved = [this, earlier = std::move(context.stepSaved)](
                            const Surface &saved, const QString &path, int image, int images) {
        stepSaved(saved);
        if (earlier)
            earlier(saved, path, image, images);
    };
}

void StepKeeper::finish()
{
    // Nothing to finish when no step was saved or the video failed to open.
    if (!m_video.isOpen())
        return;
    // The hold in frames, rounded. For example, 2.5 s at 30 fps gives 75.
    const int hold = int(std::lround(m_keeping.holdSeconds * m_keeping.fps));
    const QString problem = m_video.finish(hold);
    if (!problem.isEmpty())
        reportOnce(m_videoStopped, m_keeping.videoFile, problem);
}
