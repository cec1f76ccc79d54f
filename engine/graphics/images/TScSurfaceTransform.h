#pragma once
// Software shear, rotation and 2D affine transforms of surfaces, sampled bilinearly with edges
// that fade to transparent black. Each returns a new surface in the source's pixel format that
// the caller deletes, or null.

#include <cstdint>

#include "engine/core/math/TScFixed.h"
#include "engine/core/math/TScMatrix3.h"
#include "engine/core/math/TScVector.h"

class TScSurface;

// x' = x + shearX y, then y' = y + shearY x', as two one-dimensional passes.
TScSurface* tscShearSurface(TScSurface* surface, TScFixed shearX, TScFixed shearY);
// The rotation of TScMatrix3::setRotation2D; the result's position is dropped.
TScSurface* tscRotateSurface(TScSurface* surface, TScFixed angle);
// The whole mapped image; offset receives its top-left position (whole numbers). A matrix
// without inverse gives null.
TScSurface* tscTransformSurface(TScSurface* surface, const TScMatrix3& matrix, TScVector2& offset);
// As tscTransformSurface, but source axes the matrix shrinks are first box-filtered down to the
// matrix's scale, so strong reductions do not alias. Null when the matrix maps a source axis to
// length 0.
TScSurface* tscTransformSurfaceFiltered(TScSurface* surface, const TScMatrix3& matrix, TScVector2& offset);
