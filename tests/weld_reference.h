// Plain references for welding and unused-vertex removal, every earlier
// vertex against every later one and every face index rewritten per merge, kept
// as the reference the fast routines must match exactly. Shared by the weld
// tests and the weld benchmark.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh_store.h"

namespace reference {

// The box is half-open on each axis, open at p - t and closed at p + t, so swapping p and q can
// change the answer: with t = 1 and p at 0, q at 1 is near but q at -1 is not. With t = 0 not even
// equal points match.
inline bool near(const Vec3& p, const Vec3& q, float t)
{
    return p.x - t < q.x && q.x <= p.x + t && p.y - t < q.y && q.y <= p.y + t && p.z - t < q.z &&
           q.z <= p.z + t;
}

// The later vertex absorbs the earlier, so a group keeps its last position. Merges chain: at x =
// 0, 0.8 and 1.6 with t = 1, all corners end on the third vertex. Vertex indices must fit 16 bits.
inline void weld(std::vector<Vec3>& vertices, std::vector<Face>& faces, float t)
{
    struct Record {
        Vec3 position;
        bool merged;
    };
    std::vector<Record> records;
    for (const Vec3& v : vertices)
        records.push_back({v, false});
    std::vector<uint16_t> index;
    for (const Face& f : faces) {
        index.push_back(f.a);
        index.push_back(f.b);
        index.push_back(f.c);
    }

    for (size_t i = 0; i < records.size(); ++i) {
        const Vec3 p = records[i].position;
        for (size_t j = 0; j < i; ++j) {
            if (records[j].merged || !near(p, records[j].position, t))
                continue;
            records[j].merged = true;
            for (uint16_t& k : index) {
                if (k == j)
                    k = uint16_t(i);
            }
        }
    }

    std::vector<bool> done(index.size(), false);
    uint16_t next = 0;
    std::vector<Vec3> survivors;
    for (size_t v = 0; v < records.size(); ++v) {
        if (records[v].merged)
            continue;
        for (size_t k = 0; k < index.size(); ++k) {
            if (index[k] == v && !done[k]) {
                index[k] = next;
                done[k] = true;
            }
        }
        survivors.push_back(records[v].position);
        ++next;
    }

    // Faces whose corners merged stay, with repeated indices.
    for (size_t f = 0; f < faces.size(); ++f)
        faces[f] = Face{index[3 * f], index[3 * f + 1], index[3 * f + 2]};
    vertices = survivors;
}

// Without faces, every vertex goes.
inline void removeUnused(std::vector<Vec3>& vertices, std::vector<Face>& faces)
{
    struct Kept {
        Vec3 position;
        uint16_t oldIndex;
    };
    std::vector<Kept> kept;
    for (size_t v = 0; v < vertices.size(); ++v) {
        for (const Face& f : faces) {
            if (f.a == v || f.b == v || f.c == v) {
                kept.push_back({vertices[v], uint16_t(v)});
                break;
            }
        }
    }
    // Ascending order matters: k never exceeds oldIndex, so a rewritten corner cannot match a
    // later entry. Keeping 1 and 3 turns 1 into 0, then 3 into 1; reversed, both would become 0.
    for (size_t k = 0; k < kept.size(); ++k) {
        for (Face& f : faces) {
            for (uint32_t* i : {&f.a, &f.b, &f.c}) {
                if (*i == kept[k].oldIndex)
                    *i = uint32_t(k);
            }
        }
    }
    vertices.clear();
    for (const Kept& k : kept)
        vertices.push_back(k.position);
}

}  // namespace reference
