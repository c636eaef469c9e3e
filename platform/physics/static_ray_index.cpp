// Building the static ray index: mesh triangles under surface-area-heuristic splits,
// terrain grids with the height range of each cell.
#include "platform/physics/static_ray_index.h"

#include <algorithm>
#include <numeric>

namespace physics {
namespace {
// A node with this many triangles or fewer is not split further.
constexpr std::uint32_t kLeafSize = 4;
constexpr int kMaxDepth = 60;  // the walk's stack holds 64 entries
}  // namespace

void StaticRayIndex::clear() {
    vertices_.clear();
    tris_.clear();
    nodes_.clear();
    records_.clear();
    terrains_.clear();
}

// Copies one collider's triangles into the shared arrays; build must run afterwards, since nodes
// refer to ranges of tris_. The indices must lie within v, as they are not checked here.
void StaticRayIndex::addTriangles(const ColliderRecord* record, const std::vector<btVector3>& v,
                                  const std::vector<std::uint32_t>& indices) {
    // Indices are shifted to the shared vertex array: after a mesh of 100 vertices, the next
    // mesh's index 0 is stored as 100.
    auto base = static_cast<std::uint32_t>(vertices_.size());
    vertices_.insert(vertices_.end(), v.begin(), v.end());
    auto id = static_cast<std::uint32_t>(records_.size());
    records_.push_back(record);
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const btVector3& a = v[indices[i]];
        if ((v[indices[i + 1]] - a).cross(v[indices[i + 2]] - a).length2() < 1e-20f)
            continue;  // never hit
        tris_.push_back({{base + indices[i], base + indices[i + 1], base + indices[i + 2]}, id});
    }
}

// Expects a grid of at least 2 by 2 with columns x rows heights, as HeightfieldData::validate
// demands; the minimum and maximum below need a non-empty list. Terrains stay apart from the
// triangle hierarchy, so build does not touch them.
void StaticRayIndex::addTerrain(const ColliderRecord* record, float x, float y, float z,
                                int columns, int rows, float cell,
                                const std::vector<float>& heights) {
    Terrain g;
    g.record = record;
    g.x = x;
    g.z = z;
    g.cell = cell;
    g.columns = columns;
    g.rows = rows;
    g.heights.reserve(heights.size());
    // The base height is added once here, so the ranges below include it.
    for (float h : heights) g.heights.push_back(h + y);
    g.minY = *std::min_element(g.heights.begin(), g.heights.end());
    g.maxY = *std::max_element(g.heights.begin(), g.heights.end());
    g.cellMin.resize(static_cast<std::size_t>(columns - 1) * (rows - 1));
    g.cellMax.resize(g.cellMin.size());
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            float h[4] = {g.heights[r * columns + c], g.heights[r * columns + c + 1],
                          g.heights[(r + 1) * columns + c], g.heights[(r + 1) * columns + c + 1]};
            // Cells are one fewer than heights in each direction, so the row strides differ. With
            // 4 columns, the cell at r = 1, c = 2 reads heights 6, 7, 10 and 11 and is stored at 1
            // * 3 + 2 = 5.
            std::size_t i = static_cast<std::size_t>(r) * (columns - 1) + c;
            g.cellMin[i] = std::min({h[0], h[1], h[2], h[3]});
            g.cellMax[i] = std::max({h[0], h[1], h[2], h[3]});
        }
    }
    terrains_.push_back(std::move(g));
}

// Makes the hierarchy anew from all triangles added so far, reordering tris_ in place. Without
// triangles there are no nodes, not even a root.
void StaticRayIndex::build() {
    nodes_.clear();
    if (tris_.empty()) return;
    centres_.resize(tris_.size());
    for (std::size_t i = 0; i < tris_.size(); ++i) {
        const Tri& t = tris_[i];
        centres_[i] = (vertices_[t.v[0]] + vertices_[t.v[1]] + vertices_[t.v[2]]) / 3.0f;
    }
    // An estimate, not a limit: 100 triangles reserve 52 nodes, and the vector may still grow
    // during split.
    nodes_.reserve(2 * tris_.size() / kLeafSize + 2);
    nodes_.emplace_back();
    split(0, 0, static_cast<std::uint32_t>(tris_.size()), 0);
    centres_.clear();
    centres_.shrink_to_fit();
}

// Fits a box around tris_[first, first + count), then either makes the node a leaf or reorders
// that range into two parts and recurses. count is never zero: build stops on an empty list and
// both parts always get something.
void StaticRayIndex::split(std::uint32_t node, std::uint32_t first, std::uint32_t count,
                           int depth) {
    btVector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    // The centres get their own box because triangles are sorted into bins by centre, while the
    // node's box must hold whole triangles.
    btVector3 clo = lo, chi = hi;
    for (std::uint32_t i = first; i < first + count; ++i) {
        for (std::uint32_t v : tris_[i].v) {
            lo.setMin(vertices_[v]);
            hi.setMax(vertices_[v]);
        }
        clo.setMin(centres_[i]);
        chi.setMax(centres_[i]);
    }
    for (int k = 0; k < 3; ++k) {
        // A hair of padding keeps flat boxes (a floor) from being missed by rounding.
        nodes_[node].lo[k] = lo[k] - 1e-4f;
        nodes_[node].hi[k] = hi[k] + 1e-4f;
    }
    if (count <= kLeafSize || depth >= kMaxDepth) {
        // In a leaf, start is a position in tris_ and count is above zero. The depth limit can
        // leave more than kLeafSize triangles in one leaf.
        nodes_[node].start = first;
        nodes_[node].count = count;
        return;
    }
    // Surface-area heuristic over a few bins per axis: the split that makes rays visit the fewest
    // triangles; the median of the widest axis when no split helps.
    auto area = [](const btVector3& l, const btVector3& h) {
        btVector3 e = h - l;
        // Half the surface area is enough, since costs are only compared with each other.
        return e.x() * e.y() + e.y() * e.z() + e.z() * e.x();
    };
    constexpr int kBins = 12;
    float bestCost = 1e30f;
    int axis = (chi - clo).maxAxis();
    float bestSplit = 0;
    for (int k = 0; k < 3; ++k) {
        float extent = chi[k] - clo[k];
        // Centres that share a coordinate cannot be separated on this axis, and the bin formula
        // would divide by almost zero.
        if (extent < 1e-6f) continue;
        btVector3 binLo[kBins], binHi[kBins];
        std::uint32_t binCount[kBins] = {};
        for (int i = 0; i < kBins; ++i) {
            binLo[i] = btVector3(1e30f, 1e30f, 1e30f);
            binHi[i] = btVector3(-1e30f, -1e30f, -1e30f);
        }
        for (std::uint32_t i = first; i < first + count; ++i) {
            int bin =
                std::min(kBins - 1, static_cast<int>((centres_[i][k] - clo[k]) / extent * kBins));
            ++binCount[bin];
            for (std::uint32_t v : tris_[i].v) {
                binLo[bin].setMin(vertices_[v]);
                binHi[bin].setMax(vertices_[v]);
            }
        }
        for (int cut = 1; cut < kBins; ++cut) {
            btVector3 ll(1e30f, 1e30f, 1e30f), lh(-1e30f, -1e30f, -1e30f), rl = ll, rh = lh;
            std::uint32_t nl = 0, nr = 0;
            for (int i = 0; i < cut; ++i) {
                if (!binCount[i]) continue;
                ll.setMin(binLo[i]);
                lh.setMax(binHi[i]);
                nl += binCount[i];
            }
            for (int i = cut; i < kBins; ++i) {
                if (!binCount[i]) continue;
                rl.setMin(binLo[i]);
                rh.setMax(binHi[i]);
                nr += binCount[i];
            }
            if (!nl || !nr) continue;
            // A larger box is hit by more rays and each hit costs its triangles, so area times
            // count estimates the work on each side.
            float cost = area(ll, lh) * nl + area(rl, rh) * nr;
            if (cost < bestCost) {
                bestCost = cost;
                axis = k;
                // Turns the cut back into a coordinate: centres from 2 to 8 cut at 4 of 12 bins
                // split at 2 + 6 * 4 / 12 = 4.
                bestSplit = clo[k] + extent * cut / kBins;
            }
        }
    }
    // Sorting indices leaves tris_ and centres_ in place while the comparisons read them.
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), first);
    std::uint32_t mid;
    if (bestCost < 1e30f) {
        auto it = std::partition(order.begin(), order.end(),
                                 [&](std::uint32_t x) { return centres_[x][axis] < bestSplit; });
        mid = first + static_cast<std::uint32_t>(it - order.begin());
    } else {
        mid = first + count / 2;
        std::nth_element(order.begin(), order.begin() + (mid - first), order.end(),
                         [&](std::uint32_t x, std::uint32_t y) {
                             return centres_[x][axis] < centres_[y][axis];
                         });
    }
    // Rounding can put centres on the other side of the coordinate than their bins suggested. If
    // one side ends up empty, halving by count still shrinks both parts: 7 triangles from 10 on
    // split at 13, into 3 and 4.
    if (mid == first || mid == first + count) {
        mid = first + count / 2;
        std::nth_element(order.begin(), order.begin() + (mid - first), order.end(),
                         [&](std::uint32_t x, std::uint32_t y) {
                             return centres_[x][axis] < centres_[y][axis];
                         });
    }
    std::vector<Tri> tris(count);
    std::vector<btVector3> centres(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Triangles and centres move together, because the child calls rely on centres_[i]
        // belonging to tris_[i].
        tris[i] = tris_[order[i]];
        centres[i] = centres_[order[i]];
    }
    std::copy(tris.begin(), tris.end(), tris_.begin() + first);
    std::copy(centres.begin(), centres.end(), centres_.begin() + first);
    // The children are neighbours, so start names the left one and start + 1 the right. Adding
    // them may move the array, which is why nodes are reached by index and not by a held
    // reference.
    auto left = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_.emplace_back();
    nodes_[node].start = left;
    // A count of zero marks an inner node.
    nodes_[node].count = 0;
    split(left, first, mid - first, depth + 1);
    split(left + 1, mid, first + count - mid, depth + 1);
}

}  // namespace physics
