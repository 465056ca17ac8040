/*
 * Walks the parent links on each call and caches nothing, so a changed factor shows at once.
 */
#include "scale/factornode.h"

FactorNode::FactorNode(double factor, FactorNode* parent, const QString& label)
    : factor(factor)
    , parent(parent)
    , label(label)
{
}

double FactorNode::value() const
{
    double v = factor;
    for (const FactorNode* p = parent; p; p = p->parent)
        v *= p->factor;
    return v;
}
