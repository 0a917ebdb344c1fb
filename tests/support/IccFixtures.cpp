#include "tests/support/IccFixtures.h"

#include <lcms2.h>

#include <memory>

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
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    return bytes;
}

Curve transfer(Space space)
{
    switch (space) {
    case Space::AdobeRgb:
        return Curve(cmsBuildGamma(nullptr, 563.0 / 256));
    case Space::ProPhoto:
        return Curve(cmsBuildGamma(nullptr, 1.8));
    case Space::Bt2020: {
        const double bt709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
        return Curve(cmsBuildParametricToneCurve(nullptr, 4, bt709));
    }
    default: {
        const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        return Curve(cmsBuildParametricToneCurve(nullptr, 4, srgb));
    }
    }
}

Profile matrixProfile(Space space)
{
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
    const Curve curve = transfer(space);
    cmsToneCurve *curves[3] = {curve.get(), curve.get(), curve.get()};
    return Profile(cmsCreateRGBProfile(&white, &primaries, curves));
}

} // namespace

QByteArray rgbProfile(Space space)
{
    return saved(matrixProfile(space).get());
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
    bytes.replace(16, 4, "CMYK");
    return bytes;
}

Surface toSrgb(const Surface &in, const QByteArray &profile)
{
    const Profile from(cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size())));
    const Profile srgb(cmsCreate_sRGBProfile());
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

QByteArray withIccSegments(const QByteArray &jpeg, const QByteArray &profile, int chunkBytes)
{
    QByteArray segments;
    const int count = int((profile.size() + chunkBytes - 1) / chunkBytes);
    for (int i = 0; i < count; ++i) {
        const QByteArray part = profile.mid(qsizetype(i) * chunkBytes, chunkBytes);
        const int length = 2 + 12 + 2 + int(part.size());
        segments += QByteArray::fromHex("FFE2") + char(length >> 8) + char(length & 0xFF) +
                    QByteArray("ICC_PROFILE", 12) + char(i + 1) + char(count) + part;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

} // namespace IccFixtures
