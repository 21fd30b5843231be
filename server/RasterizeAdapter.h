// The engine behind the jobs' narrow face: one CRasterize per conversion.
#pragma once

#include <memory>

#include "server/RasterJob.h"

// A conversion through the engine's CRasterize: vector inputs (DWG/DXF, HPGL, Calcomp) and
// raster inputs alike.
std::unique_ptr<IRasterJob> MakeRasterizeJob();
