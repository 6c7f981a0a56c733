// The eighteen shading models: their numbers, their names as the title strip
// shows them (36 characters each, padded with spaces), a table of what each one
// needs (regions, depth, elements, vertex values, rasterizer), and the
// per-corner values every model is handed (screen position, depth, environment
// coordinate, light-map colours). What a model does with them is its
// rasterizer's business.
#pragma once

#include <cstdint>

#include "mesh/mesh_store.h"
#include "core/convert.h"
#include "raster/raster.h"

constexpr int shadingModelCount = 18;
constexpr int shadingModelNameLength = 36;

extern const char shadingModelNames[shadingModelCount][shadingModelNameLength + 1];

// The models by name, for the code that tests them; the numbers are the states of
// "dr. model" and stay as they are.
enum class ShadingModel : int {
    ShadowSpotLight = 0,
    Flat = 1,
    Gouraud = 2,
    EnvironmentMapped = 3,
    Bump = 4,
    Textured = 5,
    GouraudTextured = 6,
    DoubleTexture = 7,
    BumpTextured = 8,
    ShadedLine = 9,
    FlatFloatDepth = 10,
    EnvironmentLine = 11,
    TexturedLine = 12,
    PlainLine = 13,
    Nodes = 14,
    Phong = 15,
    BilinearPhong = 16,
    Glass = 17,
};

// How a model's frame is split into regions: two horizontal halves, four
// quadrants, or the whole area (WindowThread: the models once drawn on the
// window thread alone).
enum class RegionLayout : uint8_t { Halves, Quadrants, WindowThread };

// What the ZBuffer holds: integer depth or float bits.
enum class DepthKind : uint8_t { Integer, Float };

// What the dispatch hands to the rasterizer one by one, in mesh order.
enum class ElementKind : uint8_t { Faces, Edges, Nodes };

// What each vertex carries besides its position, formed once per frame.
enum class VertexValues : uint8_t {
    None,
    SpotLightColour,       // colour lit by the spot light
    LightMapColour,        // colour from the light map
    EnvironmentAsTex,      // the environment coordinate, in tex
    TexAndEnvironment,     // texture and environment coordinates
    Tex,                   // texture coordinate
    LightMapColourAndTex,  // light-map colour and texture coordinate
    NormalAndTex,          // rotated normal and texture coordinate
    LineColour,            // line end: light-map colour (single precision)
    LineEnvironment,       // line end: environment coordinate (single precision)
    LineTex,               // line end: texture coordinate
};

// The raster entry point a model's elements go to.
enum class Rasterizer : uint8_t {
    Flat,
    FlatFloatDepth,
    Gouraud,
    GouraudReversed,  // corners handed in reverse order
    Mapped,
    GouraudTextured,
    DoubleTexture,
    Bump,
    BumpTexture,
    Phong,
    BilinearPhong,
    Glass,
    ShadedLine,
    TexturedLine,
    PlainLine,  // drawn whole or not at all, no depth
    Nodes,
};

// The map a mapped triangle or a textured line reads.
enum class MapSource : uint8_t { None, Environment, Texture };

struct ShadingModelInfo {
    RegionLayout layout;
    DepthKind depth;
    ElementKind elements;
    VertexValues values;
    Rasterizer rasterizer;
    MapSource map;
};

// One row per model, by number.
constexpr ShadingModelInfo shadingModelTable[shadingModelCount] = {
    // 0 ShadowSpotLight
    {RegionLayout::Halves, DepthKind::Integer, ElementKind::Faces,
     VertexValues::SpotLightColour, Rasterizer::GouraudReversed, MapSource::None},
    // 1 Flat
    {RegionLayout::Halves, DepthKind::Integer, ElementKind::Faces,
     VertexValues::None, Rasterizer::Flat, MapSource::None},
    // 2 Gouraud
    {RegionLayout::Halves, DepthKind::Integer, ElementKind::Faces,
     VertexValues::LightMapColour, Rasterizer::Gouraud, MapSource::None},
    // 3 EnvironmentMapped
    {RegionLayout::Halves, DepthKind::Integer, ElementKind::Faces,
     VertexValues::EnvironmentAsTex, Rasterizer::Mapped, MapSource::Environment},
    // 4 Bump
    {RegionLayout::Halves, DepthKind::Integer, ElementKind::Faces,
     VertexValues::TexAndEnvironment, Rasterizer::Bump, MapSource::None},
    // 5 Textured
    {RegionLayout::Halves, DepthKind::Integer, ElementKind::Faces,
     VertexValues::Tex, Rasterizer::Mapped, MapSource::Texture},
    // 6 GouraudTextured
    {RegionLayout::Halves, DepthKind::Integer, ElementKind::Faces,
     VertexValues::LightMapColourAndTex, Rasterizer::GouraudTextured, MapSource::Texture},
    // 7 DoubleTexture
    {RegionLayout::Halves, DepthKind::Integer, ElementKind::Faces,
     VertexValues::TexAndEnvironment, Rasterizer::DoubleTexture, MapSource::None},
    // 8 BumpTextured
    {RegionLayout::Halves, DepthKind::Integer, ElementKind::Faces,
     VertexValues::TexAndEnvironment, Rasterizer::BumpTexture, MapSource::None},
    // 9 ShadedLine
    {RegionLayout::WindowThread, DepthKind::Integer, ElementKind::Edges,
     VertexValues::LineColour, Rasterizer::ShadedLine, MapSource::None},
    // 10 FlatFloatDepth
    {RegionLayout::WindowThread, DepthKind::Float, ElementKind::Faces,
     VertexValues::None, Rasterizer::FlatFloatDepth, MapSource::None},
    // 11 EnvironmentLine
    {RegionLayout::WindowThread, DepthKind::Integer, ElementKind::Edges,
     VertexValues::LineEnvironment, Rasterizer::TexturedLine, MapSource::Environment},
    // 12 TexturedLine
    {RegionLayout::WindowThread, DepthKind::Integer, ElementKind::Edges,
     VertexValues::LineTex, Rasterizer::TexturedLine, MapSource::Texture},
    // 13 PlainLine
    {RegionLayout::WindowThread, DepthKind::Integer, ElementKind::Edges,
     VertexValues::None, Rasterizer::PlainLine, MapSource::None},
    // 14 Nodes
    {RegionLayout::WindowThread, DepthKind::Integer, ElementKind::Nodes,
     VertexValues::None, Rasterizer::Nodes, MapSource::None},
    // 15 Phong
    {RegionLayout::Quadrants, DepthKind::Float, ElementKind::Faces,
     VertexValues::NormalAndTex, Rasterizer::Phong, MapSource::None},
    // 16 BilinearPhong
    {RegionLayout::Quadrants, DepthKind::Float, ElementKind::Faces,
     VertexValues::NormalAndTex, Rasterizer::BilinearPhong, MapSource::Texture},
    // 17 Glass
    {RegionLayout::Quadrants, DepthKind::Float, ElementKind::Faces,
     VertexValues::NormalAndTex, Rasterizer::Glass, MapSource::None},
};

// The row of a model number (0 .. shadingModelCount - 1).
constexpr const ShadingModelInfo& shadingModelInfo(int model) { return shadingModelTable[model]; }
constexpr const ShadingModelInfo& shadingModelInfo(ShadingModel model) { return shadingModelTable[int(model)]; }

// Models whose ZBuffer holds floats.
constexpr bool usesFloatDepth(int model) { return shadingModelInfo(model).depth == DepthKind::Float; }

constexpr RegionLayout regionLayoutOf(int model) { return shadingModelInfo(model).layout; }

// Flat models colour a face once, from its three normals.
constexpr bool usesFaceColour(const ShadingModelInfo& m)
{
    return m.rasterizer == Rasterizer::Flat || m.rasterizer == Rasterizer::FlatFloatDepth;
}

// ---- Per-corner values ----

// x and y rounded (ties to even) and saturated to 16 bits; integer depth rounded
// with only its low 16 bits kept; float depth unchanged.
// Any record with those fields (the whole corner, or a model's part of it; a
// part without float depth leaves it out).
template <class Corner>
inline void setCornerPosition(Corner& corner, const Vec3& view)
{
    corner.x = roundToInt16(view.x);
    corner.y = roundToInt16(view.y);
    corner.depth = roundToInt16Wrapped(view.z);
    if constexpr (requires { corner.floatDepth; })
        corner.floatDepth = view.z;
}

// Environment coordinate of a rotated normal for the face models: u = 255 n.x +
// 255, v = 255 n.y + 255, formed in extended precision, rounded, saturated to 16
// bits (0..510 for a unit normal; the rasterizers guard their own lookups).
TexCoord environmentCoord(const Vec3& n);
// The same in single precision, as the textured lines (model 11) form it.
TexCoord environmentCoordSingle(const Vec3& n);

// Face colour of models 1 and 10: the lightMap cell at row round(255 mean(n.x) +
// 255), column round(255 mean(n.y) + 255) of the three rotated normals, in
// extended precision, fourth byte 0xFF.
uint32_t flatFaceColour(const uint32_t* lightMap, const Vec3& n0, const Vec3& n1, const Vec3& n2);
// That cell's index in the map, row x mapSize + column.
int32_t flatFaceCell(const Vec3& n0, const Vec3& n1, const Vec3& n2);

// Line colour of model 9: the lightMap cell at row round(255 + 255 n.y), column
// round(255 + 255 n.x), in single precision; blue, green, red.
void shadedLineColour(const uint32_t* lightMap, const Vec3& n, uint16_t out[3]);

// A light-map index from a rounded value: unit normals give 0..510, anything a
// non-finite or overlong normal produces is pulled into the map.
inline int32_t clampMapIndex(int32_t v)
{
    return v < 0 ? 0 : (v > mapSize - 1 ? mapSize - 1 : v);
}
