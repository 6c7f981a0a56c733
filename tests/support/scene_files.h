// Offers small mesh files in the formats the scene importer reads, written here
// byte by byte: a pyramid of five corners (a unit square at z = 0 under an apex
// at (0.5, 0.5, 1)) in every format, a two-node scene holding it twice, a cube
// of quads, and files whose corners share positions but not normals. The tests
// load them; the fuzz build writes them as its seeds. Each is a file name and
// its bytes, plus any other file the scene names beside it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace support {

struct SceneFile {
    std::string name;
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> beside;  // other files of the scene
};

namespace scene_detail {
inline void put32(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(char(v >> (8 * i)));
}
inline void putFloat(std::string& b, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(b, bits);
}
inline void put16(std::string& b, uint16_t v)
{
    b.push_back(char(v));
    b.push_back(char(v >> 8));
}

struct P {
    float x, y, z;
};
// The pyramid: the square's corners counter-clockwise from the origin, then the apex.
inline const std::vector<P>& corners()
{
    static const std::vector<P> c = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}};
    return c;
}
// Four sides facing out, and the base as one quad facing down (-z).
inline const std::vector<std::vector<int>>& polygons()
{
    static const std::vector<std::vector<int>> p = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {0, 3, 2, 1}};
    return p;
}
// The same with the base as two triangles, for the formats without polygons.
inline const std::vector<std::vector<int>>& triangles()
{
    static const std::vector<std::vector<int>> t = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {0, 3, 2}, {0, 2, 1}};
    return t;
}
inline P normalOf(const std::vector<int>& t)
{
    const P a = corners()[size_t(t[0])], b = corners()[size_t(t[1])], c = corners()[size_t(t[2])];
    const P u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
inline std::string number(float f)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(f));
    return text;
}
inline std::string point(const P& p) { return number(p.x) + " " + number(p.y) + " " + number(p.z); }

inline std::string indexList(const std::vector<int>& polygon)
{
    std::string s;
    for (int i : polygon)
        s += " " + std::to_string(i);
    return s;
}

// Positions and indices of the triangulated pyramid as one glTF buffer.
inline std::string gltfBuffer()
{
    std::string b;
    for (const P& p : corners()) {
        putFloat(b, p.x);
        putFloat(b, p.y);
        putFloat(b, p.z);
    }
    for (const auto& t : triangles())
        for (int i : t)
            put16(b, uint16_t(i));
    return b;  // 60 bytes of positions, 36 of indices
}

// Two nodes hold the one mesh: the first moved by (10, 0, 0), the second
// scaled by 2. uri: the buffer's, or none for the binary chunk of a .glb.
inline std::string gltfJson(const std::string& uri)
{
    return std::string("{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,1]}],") +
           "\"nodes\":[{\"mesh\":0,\"translation\":[10,0,0]},{\"mesh\":0,\"scale\":[2,2,2]}]," +
           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}]," +
           "\"buffers\":[{\"byteLength\":96" + (uri.empty() ? "" : ",\"uri\":\"" + uri + "\"") + "}]," +
           "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":60}," +
           "{\"buffer\":0,\"byteOffset\":60,\"byteLength\":36}]," +
           "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":5,\"type\":\"VEC3\"," +
           "\"min\":[0,0,0],\"max\":[1,1,1]}," + "{\"bufferView\":1,\"componentType\":5123,\"count\":18,\"type\":\"SCALAR\"}]}";
}

inline std::string base64(const std::string& bytes)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            v |= uint32_t(uint8_t(bytes[i + 2]));
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}
}  // namespace scene_detail

// ---- The pyramid in each format: 5 vertices, 6 triangles ----

inline SceneFile objPyramid()
{
    using namespace scene_detail;
    std::string s = "# pyramid\no pyramid\n";
    for (const P& p : corners())
        s += "v " + point(p) + "\n";
    for (const auto& f : polygons()) {
        s += "f";
        for (int i : f)
            s += " " + std::to_string(i + 1);
        s += "\n";
    }
    return {"pyramid.obj", s, {}};
}

inline SceneFile stlAsciiPyramid()
{
    using namespace scene_detail;
    std::string s = "solid pyramid\n";
    for (const auto& t : triangles()) {
        s += " facet normal " + point(normalOf(t)) + "\n  outer loop\n";
        for (int i : t)
            s += "   vertex " + point(corners()[size_t(i)]) + "\n";
        s += "  endloop\n endfacet\n";
    }
    return {"pyramid_ascii.stl", s + "endsolid pyramid\n", {}};
}

inline SceneFile stlBinaryPyramid()
{
    using namespace scene_detail;
    std::string s = "binary pyramid";
    s.resize(80, ' ');
    put32(s, uint32_t(triangles().size()));
    for (const auto& t : triangles()) {
        const P n = normalOf(t);
        for (float f : {n.x, n.y, n.z})
            putFloat(s, f);
        for (int i : t)
            for (float f : {corners()[size_t(i)].x, corners()[size_t(i)].y, corners()[size_t(i)].z})
                putFloat(s, f);
        put16(s, 0);
    }
    return {"pyramid_binary.stl", s, {}};
}

inline SceneFile plyAsciiPyramid()
{
    using namespace scene_detail;
    std::string s = "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\n"
                    "property float z\nelement face 5\nproperty list uchar int vertex_indices\nend_header\n";
    for (const P& p : corners())
        s += point(p) + "\n";
    for (const auto& f : polygons())
        s += std::to_string(f.size()) + indexList(f) + "\n";
    return {"pyramid_ascii.ply", s, {}};
}

inline SceneFile plyBinaryPyramid()
{
    using namespace scene_detail;
    std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex 5\nproperty float x\nproperty float y\n"
                    "property float z\nelement face 5\nproperty list uchar int vertex_indices\nend_header\n";
    for (const P& p : corners())
        for (float f : {p.x, p.y, p.z})
            putFloat(s, f);
    for (const auto& f : polygons()) {
        s.push_back(char(f.size()));
        for (int i : f)
            put32(s, uint32_t(i));
    }
    return {"pyramid_binary.ply", s, {}};
}

inline SceneFile offPyramid()
{
    using namespace scene_detail;
    std::string s = "OFF\n5 5 0\n";
    for (const P& p : corners())
        s += point(p) + "\n";
    for (const auto& f : polygons())
        s += std::to_string(f.size()) + indexList(f) + "\n";
    return {"pyramid.off", s, {}};
}

// ---- The two-node scene: the pyramid moved by (10, 0, 0), and scaled by 2 ----

inline SceneFile gltfScene()
{
    using namespace scene_detail;
    return {"scene.gltf", gltfJson("scene.bin"), {{"scene.bin", gltfBuffer()}}};
}

inline SceneFile gltfEmbeddedScene()
{
    using namespace scene_detail;
    return {"embedded.gltf", gltfJson("data:application/octet-stream;base64," + base64(gltfBuffer())), {}};
}

inline SceneFile glbScene()
{
    using namespace scene_detail;
    std::string json = gltfJson("");
    json.resize((json.size() + 3) / 4 * 4, ' ');
    const std::string bin = gltfBuffer();  // 96 bytes: a multiple of 4
    std::string s = "glTF";
    put32(s, 2);
    put32(s, uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    put32(s, uint32_t(json.size()));
    s += "JSON" + json;
    put32(s, uint32_t(bin.size()));
    s += std::string("BIN\0", 4) + bin;
    return {"scene.glb", s, {}};
}

inline SceneFile colladaScene()
{
    using namespace scene_detail;
    std::string positions, counts, indices;
    for (const P& p : corners())
        positions += (positions.empty() ? "" : " ") + point(p);
    for (const auto& f : polygons()) {
        counts += (counts.empty() ? "" : " ") + std::to_string(f.size());
        indices += indexList(f);
    }
    const std::string s =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
        "<asset><unit meter=\"1\" name=\"meter\"/><up_axis>Y_UP</up_axis></asset>\n"
        "<library_geometries><geometry id=\"pyramid\"><mesh>\n"
        "<source id=\"p\"><float_array id=\"pa\" count=\"15\">" + positions + "</float_array>\n"
        "<technique_common><accessor source=\"#pa\" count=\"5\" stride=\"3\">"
        "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>"
        "</accessor></technique_common></source>\n"
        "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n"
        "<polylist count=\"5\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
        "<vcount>" + counts + "</vcount><p>" + indices.substr(1) + "</p></polylist>\n"
        "</mesh></geometry></library_geometries>\n"
        "<library_visual_scenes><visual_scene id=\"s\">\n"
        "<node id=\"a\"><translate>10 0 0</translate><instance_geometry url=\"#pyramid\"/></node>\n"
        "<node id=\"b\"><scale>2 2 2</scale><instance_geometry url=\"#pyramid\"/></node>\n"
        "</visual_scene></library_visual_scenes>\n"
        "<scene><instance_visual_scene url=\"#s\"/></scene>\n"
        "</COLLADA>\n";
    return {"scene.dae", s, {}};
}

// FBX 7.4 in its text form: one geometry (a polygon's last index is written
// as -(index + 1)) used by two models.
inline SceneFile fbxScene()
{
    using namespace scene_detail;
    std::string positions, indices;
    for (const P& p : corners())
        for (float f : {p.x, p.y, p.z})
            positions += (positions.empty() ? "" : ",") + number(f);
    for (const auto& f : polygons())
        for (size_t k = 0; k < f.size(); ++k)
            indices += (indices.empty() ? "" : ",") + std::to_string(k + 1 == f.size() ? -(f[k] + 1) : f[k]);
    const std::string s =
        "; FBX 7.4.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n"
        "\tGeometry: 100, \"Geometry::pyramid\", \"Mesh\" {\n"
        "\t\tVertices: *15 {\n\t\t\ta: " + positions + "\n\t\t}\n"
        "\t\tPolygonVertexIndex: *16 {\n\t\t\ta: " + indices + "\n\t\t}\n"
        "\t\tGeometryVersion: 124\n\t}\n"
        "\tModel: 200, \"Model::a\", \"Mesh\" {\n\t\tVersion: 232\n\t\tProperties70:  {\n"
        "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",10,0,0\n\t\t}\n\t}\n"
        "\tModel: 201, \"Model::b\", \"Mesh\" {\n\t\tVersion: 232\n\t\tProperties70:  {\n"
        "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\",2,2,2\n\t\t}\n\t}\n"
        "}\n"
        "Connections:  {\n\tC: \"OO\",100,200\n\tC: \"OO\",100,201\n\tC: \"OO\",200,0\n\tC: \"OO\",201,0\n}\n";
    return {"scene.fbx", s, {}};
}

// ---- Sharing ----

// A unit cube of six quads on eight shared corners: 8 vertices, 12 triangles.
inline SceneFile objCube()
{
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += "v " + std::to_string(i & 1) + " " + std::to_string(i >> 1 & 1) + " " + std::to_string(i >> 2 & 1) + "\n";
    s += "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
    return {"cube.obj", s, {}};
}

// Two triangles on one edge with a normal each: the file shares the edge's
// positions but not its corners, so 6 vertices.
inline SceneFile objCrease()
{
    return {"crease.obj",
            "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nvn 0 0 1\nvn 0.57735 0.57735 -0.57735\n"
            "f 1//1 2//1 3//1\nf 2//2 4//2 3//2\n",
            {}};
}

// The same two triangles with texture coordinates that differ along the edge
// but no normals: the renderer makes its own texture coordinates, so the edge
// is shared: 4 vertices.
inline SceneFile objSeam()
{
    return {"seam.obj",
            "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nvt 0 0\nvt 1 0\nvt 0 1\nvt 0.5 0\nvt 0 0.5\nvt 1 1\n"
            "f 1/1 2/2 3/3\nf 2/4 4/6 3/5\n",
            {}};
}

// One triangle, one point and one line on vertices of their own: the point and
// the line are left out with their vertices.
inline SceneFile objTriangleWithPointAndLine()
{
    return {"mixed.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nv 6 6 6\nf 1 2 3\np 4\nl 4 5\n", {}};
}

// Two triangles on one shared corner, each with a corner of its own at one
// position: a file that indexes its corners keeps those apart, so 5 vertices.
inline SceneFile plyApartAtOnePosition()
{
    return {"apart.ply",
            "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
            "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
            "0 0 0\n1 0 0\n1 1 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 3 4\n",
            {}};
}

inline SceneFile objPointCloud() { return {"cloud.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n", {}}; }

// Every file above, for the fuzz seeds.
inline std::vector<SceneFile> allSceneFiles()
{
    return {objPyramid(),   stlAsciiPyramid(),  stlBinaryPyramid(), plyAsciiPyramid(),
            plyBinaryPyramid(), offPyramid(),   gltfScene(),        gltfEmbeddedScene(),
            glbScene(),     colladaScene(),     fbxScene(),         objCube(),
            objCrease(),    objSeam(),          objTriangleWithPointAndLine(), plyApartAtOnePosition(),
            objPointCloud()};
}

}  // namespace support
