#include "engine/physics/collision/TSeViewVolume.h"

#include "engine/physics/collision/TSeIntersection.h"

namespace {

const TScFixed kOne = TScFixed::fromRaw(TSC_FIXED_ONE);

// The radius measured along x or y across a side plane of slope s: r (1 + s^2) / sqrt(1 + s^2).
TScFixed slanted(TScFixed r, TScFixed slope, TScFixed factor) {
    return r * (kOne + slope * slope) * factor;
}

struct SphereMargins {
    TScFixed depth, right, left, top, bottom;

    SphereMargins operator-() const { return {-depth, -right, -left, -top, -bottom}; }
};

// Whether a camera-space centre lies beyond some face of the view volume pushed out by the
// margins (pulled in when they are negated).
bool beyondAnyFace(const TScVector3& c, const TSeViewVolume& cam, const SphereMargins& m) {
    return c.z < cam.zNear - m.depth || c.z > cam.zFar + m.depth ||
           c.x > (cam.offsetRight - cam.slopeRight * c.z) + m.right ||
           c.x < (cam.offsetLeft + cam.slopeLeft * c.z) - m.left ||
           c.y > (cam.offsetTop - cam.slopeTop * c.z) + m.top ||
           c.y < (cam.offsetBottom + cam.slopeBottom * c.z) - m.bottom;
}

}  // namespace

int tseSphereAgainstCamera(const TSeSphere& s, const TSeViewVolume& cam) {
    const TScVector3 c = cam.viewMatrix.transformPoint(s.center);
    const TScFixed r = s.radius;
    const SphereMargins m = {
        r, slanted(r, cam.slopeRight, cam.factorRight), slanted(r, cam.slopeLeft, cam.factorLeft),
        slanted(r, cam.slopeTop, cam.factorTop), slanted(r, cam.slopeBottom, cam.factorBottom)};
    if (beyondAnyFace(c, cam, m)) {
        return 0;
    }
    return beyondAnyFace(c, cam, -m) ? 1 : -1;
}

int tseBoxAgainstCamera(const TSeBox& b, const TSeViewVolume& cam, const TScMatrix4* worldToBox) {
    TScMatrix4 m = cam.cameraMatrix;
    if (worldToBox != nullptr) {
        m.setProduct(cam.cameraMatrix, *worldToBox);
    }
    // The six camera-space planes (point, outward normal) carried by m: near ((0, 0, near),
    // (0, 0, -1)), far ((0, 0, far), (0, 0, 1)), right ((bR, 0, 0), (1, 0, sR)), left ((bL, 0, 0),
    // (-1, 0, sL)), top ((0, bT, 0), (0, 1, sT)), bottom ((0, bB, 0), (0, -1, sB)). Written out over
    // the rows of m: the zero terms of a full transform add nothing and a product with +-1.0 is
    // exact, so these are the same words transformPoint and transformVector would give.
    const TScVector3 x(m[0], m[1], m[2]), y(m[4], m[5], m[6]), z(m[8], m[9], m[10]), t(m[12], m[13], m[14]);
    const TScVector3 planes[6][2] = {
        {z * cam.zNear + t, -z},
        {z * cam.zFar + t, z},
        {x * cam.offsetRight + t, x + z * cam.slopeRight},
        {x * cam.offsetLeft + t, -x + z * cam.slopeLeft},
        {y * cam.offsetTop + t, y + z * cam.slopeTop},
        {y * cam.offsetBottom + t, -y + z * cam.slopeBottom},
    };
    const TScVector3 h = (b.max - b.min) * tseFixed(TSC_FIXED_HALF);
    const TScVector3 c = b.min + h;
    bool inside = true;
    for (const auto& plane : planes) {
        const int side = tseCentredBoxPlane(c, h, plane[0], plane[1], nullptr);
        if (side == 0) {
            return 0;
        }
        inside = inside && side == -1;
    }
    return inside ? -1 : 1;
}
