// The video module: the steps of a run as H.264 in MP4, VP9 in WebM (FFmpeg's
// libraries) or an animated WebP (libwebp). Every frame is written out as soon as
// it is encoded, so the file plays to its last frame at every moment between two
// frames: a run cut short leaves a video of the steps so far.
#include "platform/imageio/VideoModule.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#include <webp/encode.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using VideoModule::Container;
using VideoModule::Preset;
using VideoModule::Settings;

struct VideoModule::Encoder {
    virtual ~Encoder()
    {
        sws_freeContext(scaler);
        for (AVFrame *&frame : slots)
            av_frame_free(&frame);
    }
    virtual bool encode(int slot, int frames, std::string &error) = 0;
    virtual bool finish(std::string &error) = 0;

    Settings settings{};
    SwsContext *scaler = nullptr;
    AVFrame *slots[2] = {nullptr, nullptr};
    bool fresh[2] = {false, false}; // scaled since its last encode
};

namespace {

std::string ffmpegError(const char *what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return std::string(what) + ": " + text;
}

void setError(const std::string &text, char *error, std::size_t errorBytes)
{
    if (errorBytes == 0)
        return;
    const std::size_t n = std::min(text.size(), errorBytes - 1);
    std::memcpy(error, text.data(), n);
    error[n] = '\0';
}

// The scaler and the two slots: yuv420p at the video's size. BT.709 for the videos,
// as players take for pictures of this size; the matrix WebP's decoders use for it.
bool prepare(VideoModule::Encoder &encoder, int colourSpace, std::string &error)
{
    const Settings &s = encoder.settings;
    encoder.scaler =
        sws_getContext(s.sourceWidth, s.sourceHeight, AV_PIX_FMT_BGR24, s.width, s.height,
                       AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!encoder.scaler) {
        error = "the scaler does not take this size";
        return false;
    }
    const int *coefficients = sws_getCoefficients(colourSpace);
    sws_setColorspaceDetails(encoder.scaler, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    for (AVFrame *&frame : encoder.slots) {
        frame = av_frame_alloc();
        if (!frame) {
            error = "out of memory";
            return false;
        }
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = s.width;
        frame->height = s.height;
        const int result = av_frame_get_buffer(frame, 0);
        if (result < 0) {
            error = ffmpegError("frame", result);
            return false;
        }
    }
    return true;
}

class FfmpegEncoder final : public VideoModule::Encoder {
public:
    ~FfmpegEncoder() override
    {
        if (m_format && m_format->pb)
            avio_closep(&m_format->pb);
        avformat_free_context(m_format);
        avcodec_free_context(&m_codec);
        av_packet_free(&m_packet);
    }

    bool open(const char *path, std::string &error)
    {
        const bool mp4 = settings.container == Container::Mp4;
        int result = avformat_alloc_output_context2(&m_format, nullptr, mp4 ? "mp4" : "webm", path);
        if (result < 0)
            return fail(ffmpegError("container", result), error);
        const AVCodec *codec = avcodec_find_encoder_by_name(mp4 ? "libx264" : "libvpx-vp9");
        if (!codec)
            return fail(mp4 ? "FFmpeg here has no H.264 encoder (libx264)"
                            : "FFmpeg here has no VP9 encoder (libvpx-vp9)",
                        error);
        m_stream = avformat_new_stream(m_format, nullptr);
        m_codec = avcodec_alloc_context3(codec);
        m_packet = av_packet_alloc();
        if (!m_stream || !m_codec || !m_packet)
            return fail("out of memory", error);
        m_codec->width = settings.width;
        m_codec->height = settings.height;
        m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
        m_codec->time_base = AVRational{1, settings.fps};
        m_codec->framerate = AVRational{settings.fps, 1};
        m_codec->color_primaries = AVCOL_PRI_BT709;
        m_codec->color_trc = AVCOL_TRC_BT709;
        m_codec->colorspace = AVCOL_SPC_BT709;
        m_codec->color_range = AVCOL_RANGE_MPEG;
        // A key frame every ten seconds keeps seeking quick.
        m_codec->gop_size = settings.fps * 10;
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Nothing held back in the encoder: each frame comes out as it goes in, so
        // it can be written at once. x264's own default quality (CRF 23) keeps each
        // frame above 38 dB PSNR (the tests check it) at a quarter of CRF 18's size,
        // and a step costs a fifth less (bench/run-steps-bench.sh).
        AVDictionary *options = nullptr;
        if (mp4) {
            static const char *const presets[] = {"ultrafast", "superfast", "veryfast"};
            av_dict_set(&options, "preset", presets[int(settings.preset)], 0);
            av_dict_set(&options, "tune", "zerolatency", 0);
            av_dict_set(&options, "crf", "23", 0);
        } else {
            static const char *const speeds[] = {"8", "7", "5"};
            av_dict_set(&options, "deadline", "realtime", 0);
            av_dict_set(&options, "cpu-used", speeds[int(settings.preset)], 0);
            av_dict_set(&options, "lag-in-frames", "0", 0);
            av_dict_set(&options, "row-mt", "1", 0);
            av_dict_set(&options, "crf", "24", 0);
            av_dict_set(&options, "b", "0", 0);
        }
        result = avcodec_open2(m_codec, codec, &options);
        av_dict_free(&options);
        if (result < 0)
            return fail(ffmpegError("the encoder does not start", result), error);
        result = avcodec_parameters_from_context(m_stream->codecpar, m_codec);
        if (result < 0)
            return fail(ffmpegError("encoder", result), error);
        m_stream->time_base = m_codec->time_base;
        m_stream->avg_frame_rate = m_codec->framerate;
        m_path = path;
        return true;
    }

    // The file is made with its first frame, so none is ever left without one.
    bool start(std::string &error)
    {
        int result = avio_open(&m_format->pb, m_path.c_str(), AVIO_FLAG_WRITE);
        if (result < 0)
            return fail(ffmpegError("cannot write", result), error);
        AVDictionary *muxing = nullptr;
        // MP4 in fragments, one a frame, each whole as written; WebM ends its
        // cluster at each flush.
        if (settings.container == Container::Mp4)
            av_dict_set(&muxing, "movflags", "frag_custom+empty_moov+default_base_moof", 0);
        result = avformat_write_header(m_format, &muxing);
        av_dict_free(&muxing);
        if (result < 0)
            return fail(ffmpegError("cannot write", result), error);
        return true;
    }

    bool encode(int slot, int frames, std::string &error) override
    {
        if (!m_format->pb && !start(error))
            return false;
        AVFrame *frame = slots[slot];
        for (int i = 0; i < frames; ++i) {
            frame->pts = m_next++;
            if (!send(frame, error))
                return false;
        }
        return flush(error);
    }

    bool finish(std::string &error) override
    {
        if (!m_format->pb)
            return true; // no frame, no file
        if (!send(nullptr, error))
            return false;
        const int result = av_write_trailer(m_format);
        if (result < 0)
            return fail(ffmpegError("cannot write", result), error);
        return written(error);
    }

private:
    static bool fail(const std::string &text, std::string &error)
    {
        error = text;
        return false;
    }

    bool send(AVFrame *frame, std::string &error)
    {
        int result = avcodec_send_frame(m_codec, frame);
        if (result < 0)
            return fail(ffmpegError("encoder", result), error);
        for (;;) {
            result = avcodec_receive_packet(m_codec, m_packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return fail(ffmpegError("encoder", result), error);
            av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            result = av_write_frame(m_format, m_packet);
            av_packet_unref(m_packet);
            if (result < 0)
                return fail(ffmpegError("cannot write", result), error);
        }
    }

    // Ends the fragment or cluster under way, so the file is whole up to here.
    bool flush(std::string &error)
    {
        av_write_frame(m_format, nullptr);
        return written(error);
    }

    bool written(std::string &error)
    {
        avio_flush(m_format->pb);
        if (m_format->pb->error < 0)
            return fail(ffmpegError("cannot write", m_format->pb->error), error);
        return true;
    }

    AVFormatContext *m_format = nullptr;
    AVStream *m_stream = nullptr;
    AVCodecContext *m_codec = nullptr;
    AVPacket *m_packet = nullptr;
    std::int64_t m_next = 0;
    std::string m_path;
};

// An animated WebP written chunk by chunk: each frame is encoded by libwebp and
// appended as a frame chunk, and the file's length brought up to date, so the file
// is whole after every frame. libwebp's own muxer assembles the file in memory at
// the end, holding every frame until then. A held frame is the last frame shown
// longer.
class WebpAnimation final : public VideoModule::Encoder {
public:
    ~WebpAnimation() override
    {
        if (m_file)
            std::fclose(m_file);
    }

    bool open(const char *path, std::string &error)
    {
        if (settings.width > WEBP_MAX_DIMENSION || settings.height > WEBP_MAX_DIMENSION) {
            error = "an animated WebP is at most 16383 pixels a side";
            return false;
        }
        m_path = path;
        return true;
    }

    // The file is made with its first frame, so none is ever left without one.
    bool start(std::string &error)
    {
        m_file = std::fopen(m_path.c_str(), "wb");
        if (!m_file)
            return systemError(error);
        std::uint8_t head[12 + 18 + 14] = {'R', 'I', 'F', 'F', 0,   0,  0, 0, 'W', 'E', 'B',
                                           'P', 'V', 'P', '8', 'X', 10, 0, 0, 0,   0x02};
        put24(head + 24, std::uint32_t(settings.width - 1));
        put24(head + 27, std::uint32_t(settings.height - 1));
        std::uint8_t *anim = head + 30;
        std::memcpy(anim, "ANIM", 4);
        put32(anim + 4, 6);
        put32(anim + 8, 0xFFFFFFFF); // white behind, never shown: every frame covers all
        anim[12] = anim[13] = 0;     // played in a loop
        if (std::fwrite(head, sizeof head, 1, m_file) != 1)
            return systemError(error);
        m_length = sizeof head;
        return true;
    }

    bool encode(int slot, int frames, std::string &error) override
    {
        if (!fresh[slot] && m_lastFrame > 0) {
            // The picture of the last frame again: shown longer.
            m_frames += frames;
            return writeDuration(error);
        }
        fresh[slot] = false;
        if (!m_file && !start(error))
            return false;
        const AVFrame *frame = slots[slot];
        WebPConfig config;
        WebPPicture picture;
        if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) {
            error = "libwebp does not match";
            return false;
        }
        static const int methods[] = {0, 2, 4};
        config.method = methods[int(settings.preset)];
        config.quality = 90;
        picture.use_argb = 0;
        picture.colorspace = WEBP_YUV420;
        picture.width = settings.width;
        picture.height = settings.height;
        picture.y = frame->data[0];
        picture.u = frame->data[1];
        picture.v = frame->data[2];
        picture.y_stride = frame->linesize[0];
        picture.uv_stride = frame->linesize[1];
        WebPMemoryWriter memory;
        WebPMemoryWriterInit(&memory);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &memory;
        const bool encoded = WebPEncode(&config, &picture) != 0;
        if (!encoded) {
            WebPMemoryWriterClear(&memory);
            error = "libwebp cannot encode the frame";
            return false;
        }
        // The encoder's file is RIFF, WEBP, then the frame's own chunk: that chunk goes
        // inside a frame chunk.
        const std::size_t data = memory.size > 12 ? memory.size - 12 : 0;
        std::uint8_t head[24];
        std::memcpy(head, "ANMF", 4);
        put32(head + 4, std::uint32_t(16 + data));
        put24(head + 8, 0);
        put24(head + 11, 0);
        put24(head + 14, std::uint32_t(settings.width - 1));
        put24(head + 17, std::uint32_t(settings.height - 1));
        put24(head + 20, 0);
        head[23] = 0x02; // not blended over the frame before
        m_lastFrame = m_length;
        m_lastStart = m_frames;
        m_frames += frames;
        const bool written = std::fwrite(head, sizeof head, 1, m_file) == 1 &&
                             std::fwrite(memory.mem + 12, data, 1, m_file) == 1 &&
                             (data % 2 == 0 || std::fputc(0, m_file) != EOF);
        WebPMemoryWriterClear(&memory);
        if (!written)
            return systemError(error);
        m_length += sizeof head + data + data % 2;
        return writeDuration(error) && updateLength(error);
    }

    bool finish(std::string &error) override
    {
        if (!m_file)
            return true; // no frame, no file
        const bool flushed = std::fflush(m_file) == 0;
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (!flushed || !closed)
            return systemError(error);
        return true;
    }

private:
    static void put24(std::uint8_t *at, std::uint32_t value)
    {
        at[0] = std::uint8_t(value);
        at[1] = std::uint8_t(value >> 8);
        at[2] = std::uint8_t(value >> 16);
    }
    static void put32(std::uint8_t *at, std::uint32_t value)
    {
        put24(at, value);
        at[3] = std::uint8_t(value >> 24);
    }
    static bool systemError(std::string &error)
    {
        error = std::strerror(errno);
        return false;
    }

    // Whole milliseconds from the start to frame f: the frames' durations add up to
    // the rate's times without drifting.
    long millisecondsTo(std::int64_t f) const
    {
        return std::lround(double(f) * 1000.0 / settings.fps);
    }

    bool patch(long at, const std::uint8_t *bytes, std::size_t size, std::string &error)
    {
        if (std::fseek(m_file, at, SEEK_SET) != 0 || std::fwrite(bytes, size, 1, m_file) != 1 ||
            std::fseek(m_file, 0, SEEK_END) != 0 || std::fflush(m_file) != 0)
            return systemError(error);
        return true;
    }

    bool writeDuration(std::string &error)
    {
        std::uint8_t duration[3];
        put24(duration, std::uint32_t(millisecondsTo(m_frames) - millisecondsTo(m_lastStart)));
        return patch(m_lastFrame + 20, duration, sizeof duration, error);
    }

    bool updateLength(std::string &error)
    {
        std::uint8_t length[4];
        put32(length, std::uint32_t(m_length - 8));
        return patch(4, length, sizeof length, error);
    }

    std::string m_path;
    std::FILE *m_file = nullptr;
    long m_length = 0;    // bytes written
    long m_lastFrame = 0; // where the last frame chunk starts
    std::int64_t m_lastStart = 0;
    std::int64_t m_frames = 0;
};

VideoModule::Encoder *openEncoder(const char *path, const Settings &settings, char *error,
                                  std::size_t errorBytes)
{
    // Failures reach the program as texts; the libraries' own chatter stays out of
    // its standard error.
    av_log_set_level(AV_LOG_QUIET);
    std::string problem;
    if (settings.container == Container::WebP) {
        auto *encoder = new WebpAnimation;
        encoder->settings = settings;
        if (prepare(*encoder, SWS_CS_ITU601, problem) && encoder->open(path, problem))
            return encoder;
        delete encoder;
    } else {
        auto *encoder = new FfmpegEncoder;
        encoder->settings = settings;
        if (prepare(*encoder, SWS_CS_ITU709, problem) && encoder->open(path, problem))
            return encoder;
        delete encoder;
    }
    setError(problem, error, errorBytes);
    return nullptr;
}

bool scaleInto(VideoModule::Encoder *encoder, int slot, const std::uint8_t *topRow,
               std::ptrdiff_t stride, char *error, std::size_t errorBytes)
{
    AVFrame *frame = encoder->slots[slot];
    // An encoder that still holds the block gets its own copy first.
    const int writable = av_frame_make_writable(frame);
    if (writable < 0) {
        setError(ffmpegError("frame", writable), error, errorBytes);
        return false;
    }
    const std::uint8_t *source[] = {topRow};
    const int strides[] = {int(stride)};
    sws_scale(encoder->scaler, source, strides, 0, encoder->settings.sourceHeight, frame->data,
              frame->linesize);
    encoder->fresh[slot] = true;
    return true;
}

bool encodeSlot(VideoModule::Encoder *encoder, int slot, int frames, char *error,
                std::size_t errorBytes)
{
    std::string problem;
    if (encoder->encode(slot, frames, problem))
        return true;
    setError(problem, error, errorBytes);
    return false;
}

bool finishEncoder(VideoModule::Encoder *encoder, char *error, std::size_t errorBytes)
{
    std::string problem;
    const bool finished = encoder->finish(problem);
    delete encoder;
    if (!finished)
        setError(problem, error, errorBytes);
    return finished;
}

void discardEncoder(VideoModule::Encoder *encoder)
{
    delete encoder;
}

const VideoModule::Table Video = {
    VideoModule::Interface,
    sizeof(VideoModule::Table),
    sizeof(VideoModule::Settings),
    openEncoder,
    scaleInto,
    encodeSlot,
    finishEncoder,
    discardEncoder,
};

} // namespace

// The module's only exported symbol; the program checks the table before using it.
extern "C" __attribute__((visibility("default"))) const VideoModule::Table *quorvane_video()
{
    return &Video;
}
