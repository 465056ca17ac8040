#ifndef FACTORNODE_H
#define FACTORNODE_H

#include <QString>

// One link of a multiplicative chain. The value of a node is its own factor times the
// value of its parent; the scale builds target frequencies from such chains so that a
// change of concert pitch, transposition or octave reaches every note at once.
class FactorNode
{
public:
    explicit FactorNode(double factor = 1.0, FactorNode* parent = nullptr,
                        const QString& label = QString());

    double value() const;

    double factor;      // this link's own factor (dimensionless, or Hz at the chain's end)
    FactorNode* parent; // not owned; null ends the chain
    QString label;      // the pitch's own name from a scale file, else empty
};

#endif
