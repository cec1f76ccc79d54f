#pragma once
// Where a point lands on a camera's frame, computed in double precision for checks of rendered
// frames: the engine's camera frame (right = up x forward, +y up) and its perspective (vertical
// field of view, the horizontal one from the frame's aspect).

#include <cmath>
#include <cstdint>

namespace tse_scene_test {

// A camera's eye and axes.
struct View {
    double eye[3], right[3], up[3], forward[3];
};

struct Pixel {
    int32_t x, y;
};

inline double dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The view from `eye` toward `target` with +y up.
inline View lookingAt(const double* eye, const double* target) {
    View v{{eye[0], eye[1], eye[2]}, {}, {}, {}};
    double f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const double n = std::sqrt(dot(f, f));
    for (double& c : f) c /= n;
    // Right is up x forward with +y up; up completes the frame.
    const double r = std::sqrt(f[2] * f[2] + f[0] * f[0]);
    const double right[3] = {f[2] / r, 0, -f[0] / r};
    const double up[3] = {f[1] * right[2] - f[2] * right[1], f[2] * right[0] - f[0] * right[2],
                          f[0] * right[1] - f[1] * right[0]};
    for (int i = 0; i < 3; ++i) {
        v.forward[i] = f[i];
        v.right[i] = right[i];
        v.up[i] = up[i];
    }
    return v;
}

// The pixel of a width x height frame, rows from the top, under a vertical field of view `fov`
// (radians).
inline Pixel project(const View& v, const double* p, int32_t width, int32_t height, double fov) {
    const double d[3] = {p[0] - v.eye[0], p[1] - v.eye[1], p[2] - v.eye[2]};
    const double yScale = 1 / std::tan(fov / 2), xScale = yScale * height / width;
    const double z = dot(d, v.forward);
    return Pixel{int32_t(std::floor(width / 2.0 + width / 2.0 * xScale * dot(d, v.right) / z)),
                 int32_t(std::floor(height / 2.0 - height / 2.0 * yScale * dot(d, v.up) / z))};
}

}  // namespace tse_scene_test
