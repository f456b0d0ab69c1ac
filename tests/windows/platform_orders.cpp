// Writes the generated collation keys in this platform's order to the named file (or standard
// output), one a line: the key's rank (equal keys share it), a TAB and the key in UTF-8. The
// portable build's list is what the Windows tests compare the Windows collation with.

#include <fstream>
#include <iostream>
#include <string>

#include "CollationKeys.h"

int main(int argc, char** argv) {
    using namespace mirvan;
    std::string text;
    for (const test::RankedKey& k : test::RankKeys(TCollator(""), test::CollationKeys()))
        text += std::to_string(k.rank) + "\t" + ToUtf8(k.key) + "\n";
    if (argc < 2) {
        std::cout << text;
        return 0;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::cerr << "platform_orders: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
