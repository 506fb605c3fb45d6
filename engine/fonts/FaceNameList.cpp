#include "engine/fonts/FaceNameList.h"

#include <string>

bool faceNameListed(std::string_view list, std::string_view face)
{
    if (face.empty()) return false;
    // A printer's font list file names each font plainly ("Roman"): its
    // last name counts as ended by a comma too.
    std::string ended;
    if (!list.empty() && list.back() != ',') {
        ended.assign(list);
        ended += ',';
        list = ended;
    }
    std::string wanted(face);
    wanted += ',';
    const size_t at = list.find(wanted);
    if (at == std::string_view::npos) return false;
    return at == 0 || list[at - 1] == ',';
}
