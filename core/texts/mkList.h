#pragma once

#include <list>

// A list returned by value from the elements that describe themselves (text-length tests); lists of
// parts are joined by splicing, without copying their items.
template <typename T>
class mkList : public std::list<T>
{
public:
    using std::list<T>::list;

    mkList& append(const T& item)
    {
        this->push_back(item);
        return *this;
    }

    mkList& append(mkList&& other)
    {
        this->splice(this->end(), other);
        return *this;
    }
};
