/*
 * Makes ICC colour profiles with lcms2 and returns them as serialised bytes: matrix-and-curve RGB
 * profiles for several spaces and transfers, a table-based RGB input profile, and grey, Lab and
 * mislabelled profiles. It also converts test pixels to sRGB through lcms2 to give reference
 * results, and splits a profile into JPEG APP2 ICC segments. The Profile and Curve holders free
 * their lcms2 handles when they leave scope.
 */
#include "tests/support/IccFixtures.h"

#include "platform/imageio/ColourProfile.h"

#include <lcms2.h>

#include <cmath>
#include <memory>
#include <vector>

namespace IccFixtures {

namespace {

struct ProfileClose {
    void operator()(cmsHPROFILE p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileClose>;
struct CurveFree {
    void operator()(cmsToneCurve *c) const { cmsFreeToneCurve(c); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFree>;

QByteArray saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    // The first call, with no buffer, only reports the size; the second writes into a buffer of
    // that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

// PQ (SMPTE ST 2084) to cd/m^2.
double pqLight(double v)
{
    const double m1 = 0.1593017578125, m2 = 78.84375;
    const double c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double p = std::pow(v, 1 / m2);
    // The ST 2084 EOTF: v 0 gives 0, and v 1 gives 10000 because p - c1 and c2 - c3 p are then
    // both 0.1640625.
    return 10000 * std::pow(std::max(0.0, p - c1) / (c2 - c3 * p), 1 / m1);
}

// HLG (BT.2100) to cd/m^2 on a display of 1000 cd/m^2, channel by channel.
double hlgLight(double v)
{
    const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    // The two branches meet at v 0.5, where both give 1/12; v 1 gives a scene value of 1 and so
    // 1000.
    const double scene = v <= 0.5 ? v * v / 3 : (std::exp((v - c) / a) + b) / 12;
    return 1000 * std::pow(scene, 1.2);
}

Curve transfer(Space space, Transfer kind)
{
    if (kind == Transfer::Pq || kind == Transfer::Hlg) {
        // 4096 evenly spaced code values, each mapped to light and then through
        // ColourProfile::hdrToneMapped, make up a tabulated curve.
        std::vector<float> table(4096);
        for (size_t i = 0; i < table.size(); ++i) {
            const double v = double(i) / double(table.size() - 1);
            table[i] = float(
                ColourProfile::hdrToneMapped(kind == Transfer::Pq ? pqLight(v) : hlgLight(v)));
        }
        return Curve(
            cmsBuildTabulatedToneCurveFloat(nullptr, cmsUInt32Number(table.size()), table.data()));
    }
    // A BT.709 transfer takes the Bt2020 case, which holds the BT.709 curve, whatever the space.
    if (kind == Transfer::Bt709)
        space = Space::Bt2020;
    switch (space) {
    case Space::AdobeRgb:
        return Curve(cmsBuildGamma(nullptr, 563.0 / 256));
    case Space::ProPhoto:
        return Curve(cmsBuildGamma(nullptr, 1.8));
    case Space::Bt2020: {
        // lcms2 parametric type 4 is Y = (aX + b)^g from d upwards and cX below d, with the
        // parameters in the order g, a, b, c, d.
        const double bt709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
        return Curve(cmsBuildParametricToneCurve(nullptr, 4, bt709));
    }
    default: {
        const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        return Curve(cmsBuildParametricToneCurve(nullptr, 4, srgb));
    }
    }
}

Profile matrixProfile(Space space, Transfer kind = Transfer::Own)
{
    // D65 white and the sRGB primaries unless the space changes them; only ProPhoto moves to a D50
    // white.
    cmsCIExyY white = {0.3127, 0.3290, 1};
    cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    switch (space) {
    case Space::AdobeRgb:
        primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
        break;
    case Space::DisplayP3:
        primaries = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
        break;
    case Space::ProPhoto:
        white = {0.3457, 0.3585, 1};
        primaries = {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
        break;
    case Space::Bt2020:
        primaries = {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}};
        break;
    case Space::Srgb:
        break;
    }
    const Curve curve = transfer(space, kind);
    cmsToneCurve *curves[3] = {curve.get(), curve.get(), curve.get()};
    return Profile(cmsCreateRGBProfile(&white, &primaries, curves));
}

} // namespace

QByteArray rgbProfile(Space space, Transfer transfer)
{
    return saved(matrixProfile(space, transfer).get());
}

QByteArray rgbTableProfile(Space space)
{
    // A device link from the space to Lab, turned into an abstract-free RGB input
    // profile: lcms2 writes it with tables of the transform.
    const Profile matrix = matrixProfile(space);
    const Profile lab(cmsCreateLab4Profile(nullptr));
    cmsHTRANSFORM t =
        cmsCreateTransform(matrix.get(), TYPE_RGB_8, lab.get(), TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    const Profile link(cmsTransform2DeviceLink(t, 4.3, 0));
    cmsDeleteTransform(t);
    // Made an input profile: PCS Lab, tables A2B0 from the link's.
    cmsSetDeviceClass(link.get(), cmsSigInputClass);
    cmsSetPCS(link.get(), cmsSigLabData);
    return saved(link.get());
}

QByteArray greyProfile()
{
    const Curve curve(cmsBuildGamma(nullptr, 1.8));
    return saved(Profile(cmsCreateGrayProfile(cmsD50_xyY(), curve.get())).get());
}

QByteArray labProfile()
{
    return saved(Profile(cmsCreateLab4Profile(nullptr)).get());
}

QByteArray cmykLabelledProfile()
{
    QByteArray bytes = rgbProfile(Space::AdobeRgb);
    // Bytes 16 to 19 of an ICC header hold the data colour space signature, so this RGB profile
    // claims to be CMYK.
    bytes.replace(16, 4, "CMYK");
    return bytes;
}

Surface toSrgb(const Surface &in, const QByteArray &profile)
{
    const Profile from(cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size())));
    const Profile srgb(cmsCreate_sRGBProfile());
    // Grey profiles read one byte per pixel, the first of each three-byte pixel, and still write
    // three-byte BGR output.
    const bool grey = cmsGetColorSpace(from.get()) == cmsSigGrayData;
    cmsHTRANSFORM t = cmsCreateTransform(from.get(), grey ? TYPE_GRAY_8 : TYPE_BGR_8, srgb.get(),
                                         TYPE_BGR_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    Surface out(in.width(), in.height());
    for (int y = 0; y < in.height(); ++y) {
        QByteArray row;
        for (int x = 0; x < in.width(); ++x)
            row.append(reinterpret_cast<const char *>(in.scanLine(y)) + x * 3, grey ? 1 : 3);
        cmsDoTransform(t, row.constData(), out.scanLine(y), cmsUInt32Number(in.width()));
    }
    cmsDeleteTransform(t);
    return out;
}

Surface toSrgb(const QImage &shifted, int bits, const QByteArray &profile)
{
    // RGBX64 holds four 16-bit samples per pixel, in red, green, blue, X order.
    const QImage samples = shifted.convertToFormat(QImage::Format_RGBX64);
    const Profile from(cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size())));
    const Profile srgb(cmsCreate_sRGBProfile());
    // Unoptimised: for 16-bit input lcms2 would resample the pipeline into a grid
    // whose interpolation strays by levels near black.
    cmsHTRANSFORM t = cmsCreateTransform(from.get(), TYPE_RGB_16, srgb.get(), TYPE_BGR_8,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    const int top = (1 << bits) - 1;
    Surface out(samples.width(), samples.height());
    std::vector<quint16> row(size_t(samples.width()) * 3);
    for (int y = 0; y < samples.height(); ++y) {
        const auto *line = reinterpret_cast<const quint16 *>(samples.constScanLine(y));
        for (size_t i = 0; i < row.size(); ++i) {
            // Each sample holds a bits-wide value shifted to the top; it is shifted back and
            // rescaled to 0..65535 with rounding, e.g. bits 10 and value 512 give 32800, and the
            // product stays within 32 bits even at 16 bits.
            const unsigned v = line[i / 3 * 4 + i % 3] >> (16 - bits);
            row[i] = quint16((v * 65535u + unsigned(top) / 2) / unsigned(top));
        }
        cmsDoTransform(t, row.data(), out.scanLine(y), cmsUInt32Number(samples.width()));
    }
    cmsDeleteTransform(t);
    return out;
}

QByteArray withIccSegments(const QByteArray &jpeg, const QByteArray &profile, int chunkBytes)
{
    QByteArray segments;
    // chunkBytes must be positive; e.g. 5000 bytes in chunks of 2000 make three segments of 2000,
    // 2000 and 1000, and an empty profile adds none.
    const int count = int((profile.size() + chunkBytes - 1) / chunkBytes);
    for (int i = 0; i < count; ++i) {
        const QByteArray part = profile.mid(qsizetype(i) * chunkBytes, chunkBytes);
        // The length counts itself, the 12-byte "ICC_PROFILE" with its NUL, the sequence number
        // counted from 1, and the count; the count must fit in one byte.
        const int length = 2 + 12 + 2 + int(part.size());
        segments += QByteArray::fromHex("FFE2") + char(length >> 8) + char(length & 0xFF) +
                    QByteArray("ICC_PROFILE", 12) + char(i + 1) + char(count) + part;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

} // namespace IccFixtures
