#include "engine/fonts/FaceNameList.h"

#include <string>

bool faceNameListed(std::string_view list, std::string_view face)
{
    if (face.empty()) return false;
    std::string wanted(face);
    wanted += ',';
    const size_t at = list.find(wanted);
    if (at == std::string_view::npos) return false;
    return at == 0 || list[at - 1] == ',';
}
