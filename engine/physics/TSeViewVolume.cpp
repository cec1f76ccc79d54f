#include "engine/physics/TSeViewVolume.h"

#include "engine/physics/TSeIntersection.h"

namespace {

const TScFixed kZero = TScFixed::fromRaw(0);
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
    // Camera-space planes as (point, outward normal): near, far, right, left, top, bottom.
    const TScVector3 planes[6][2] = {
        {TScVector3(kZero, kZero, cam.zNear), TScVector3(kZero, kZero, -kOne)},
        {TScVector3(kZero, kZero, cam.zFar), TScVector3(kZero, kZero, kOne)},
        {TScVector3(cam.offsetRight, kZero, kZero), TScVector3(kOne, kZero, cam.slopeRight)},
        {TScVector3(cam.offsetLeft, kZero, kZero), TScVector3(-kOne, kZero, cam.slopeLeft)},
        {TScVector3(kZero, cam.offsetTop, kZero), TScVector3(kZero, kOne, cam.slopeTop)},
        {TScVector3(kZero, cam.offsetBottom, kZero), TScVector3(kZero, -kOne, cam.slopeBottom)},
    };
    bool inside = true;
    for (const auto& plane : planes) {
        const int side = tseBoxPlane(b, m.transformPoint(plane[0]), m.transformVector(plane[1]), nullptr);
        if (side == 0) {
            return 0;
        }
        inside = inside && side == -1;
    }
    return inside ? -1 : 1;
}
