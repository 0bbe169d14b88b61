// ScratchList: a list of component pointers borrowed for one search, from lists kept warm.
//
// Contract
// - A ScratchList<T> holds an empty std::vector<T*> for as long as it lives; fill it with
//   node.findComponents(*list). On destruction the list is emptied and handed back, storage kept,
//   and the next ScratchList<T> made gets it: a list that has once held a ship's crew holds the
//   next ship's without growing, so a battle's searches allocate nothing once it has warmed up.
//   A list made new starts with room for kInitialCapacity, more than a ship's crew, so even a
//   list's first search rarely grows it.
// - Lists nest: a search made while another is being walked (a hit that counts the crew) borrows
//   a list of its own. The most recently handed back list is lent first.
// - One game thread: the kept lists are shared by every World of the process, without locks.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace game {

template <class T>
class ScratchList {
 public:
  static constexpr size_t kInitialCapacity = 256;

  ScratchList() {
    std::vector<std::vector<T*>>& spare = spares();
    if (spare.empty()) {
      list_.reserve(kInitialCapacity);
    } else {
      list_ = std::move(spare.back());
      spare.pop_back();
    }
  }
  ~ScratchList() {
    list_.clear();
    spares().push_back(std::move(list_));
  }
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;

  std::vector<T*>& operator*() { return list_; }
  std::vector<T*>* operator->() { return &list_; }

 private:
  static std::vector<std::vector<T*>>& spares() {
    // Never destroyed: a search may still run while the program's statics go at exit.
    static auto* lists = [] {
      auto* made = new std::vector<std::vector<T*>>();
      made->reserve(8);  // searches nest a few deep at most
      return made;
    }();
    return *lists;
  }

  std::vector<T*> list_;
};

}  // namespace game
