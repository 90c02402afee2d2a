// The internal nodes of a binary node tree, children before parents; works
// for every node type with IsOtu, Des1 and Des2. Iterative, so deep
// (caterpillar) trees cannot overflow the stack.
#pragma once

#include <algorithm>
#include <vector>

namespace zelk {

template <class Node> std::vector<Node*> InternalPostOrder(Node* root) {
    std::vector<Node*> order, stack{root};
    while (!stack.empty()) {
        Node* x = stack.back();
        stack.pop_back();
        if (x->IsOtu || !x->Des1 || !x->Des2)
            continue;
        order.push_back(x);
        stack.push_back(x->Des1);
        stack.push_back(x->Des2);
    }
    std::reverse(order.begin(), order.end());
    return order;
}

} // namespace zelk
