// Reader of 3D Studio ASCII scene files: every triangle mesh of the file,
// merged in file order into one mesh. A keyword scanner, not a parser: it looks
// for "Vertices", "Vert", "Face" and the letters X, Y and Z and takes the
// decimal numbers after them. Two passes: countAsc, allocateStore, fillAsc.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Validating pass over the whole text. True with the totals in mesh.vertexCount
// and mesh.faceCount (no array touched); false, mesh unchanged, with the reason
// in why in a user's words (a keyword or number missing before the end, totals
// above maxMeshElements, a face index not below its object's vertex count, a
// coordinate out of float range, no face), a later object's led by its number.
bool countAsc(std::span<const uint8_t> file, std::string& why);

// Filling pass after countAsc and allocateStore: reads the counts again, then
// the vertices and faces, a later object's indices after the earlier objects'
// vertices. False, writing nothing past the store, when the store cannot hold
// them or the file is refused.
bool fillAsc(std::span<const uint8_t> file);

// A coordinate number at text[0..size): optional minus sign, integer digits,
// optional period and fraction digits of which the first seven count. Summed in
// extended precision, then rounded to float. Exposed for tests.
long double readAscNumber(const uint8_t* text, size_t size);
