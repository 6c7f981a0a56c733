// Writes the scene files the tests load into a folder, as the seeds of the
// scene importer's fuzz target:
//   make_scene_seeds FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "support/scene_files.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_scene_seeds FOLDER\n");
        return 2;
    }
    for (const support::SceneFile& f : support::allSceneFiles()) {
        std::ofstream out(std::string(argv[1]) + "/" + f.name, std::ios::binary);
        out << f.bytes;
        if (!out) {
            std::fprintf(stderr, "make_scene_seeds: cannot write %s\n", f.name.c_str());
            return 1;
        }
    }
    return 0;
}
