// Attributes: the attributes of one start tag, as names and values.
//
// Kept in a flat list that is reused from tag to tag. `dictOrder` gives the order in which a
// Dict holding them would list them (its bucket order, then insertion order); that order is the
// one users see.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xmldoc {

class Attributes {
public:
    struct Attribute {
        std::string name;
        std::string value;
    };

    void clear() { count_ = 0; }
    std::size_t size() const { return count_; }
    const Attribute& operator[](std::size_t i) const { return items_[i]; }
    Attribute& operator[](std::size_t i) { return items_[i]; }

    // The emptied value slot of a name: the present one (which keeps its place), or a new one
    // at the end.
    std::string& slot(std::string_view name);

    // The value slot of a name known to be absent, at the end.
    std::string& add(std::string_view name);

    // Value of a name, or null.
    const std::string* find(std::string_view name) const;

    // Indices of the attributes in the order of a Dict holding them.
    const std::vector<std::size_t>& dictOrder() const;

private:
    std::vector<Attribute> items_;  // the first count_ are in use
    std::size_t count_ = 0;
    mutable std::vector<std::size_t> order_;
};

}  // namespace xmldoc
