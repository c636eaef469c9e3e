// Building the static ray index: mesh triangles under median splits on the widest axis,
// terrain grids with the height range of each cell.
#include "platform/physics/static_ray_index.h"

#include <algorithm>
#include <numeric>

namespace physics {
namespace {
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

void StaticRayIndex::addTriangles(const ColliderRecord* record, const std::vector<btVector3>& v,
                                  const std::vector<std::uint32_t>& indices) {
    auto base = static_cast<std::uint32_t>(vertices_.size());
    vertices_.insert(vertices_.end(), v.begin(), v.end());
    auto id = static_cast<std::uint32_t>(records_.size());
    records_.push_back(record);
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const btVector3& a = v[indices[i]];
        if ((v[indices[i + 1]] - a).cross(v[indices[i + 2]] - a).length2() < 1e-20f) continue;  // never hit
        tris_.push_back({{base + indices[i], base + indices[i + 1], base + indices[i + 2]}, id});
    }
}

void StaticRayIndex::addTerrain(const ColliderRecord* record, float x, float y, float z, int columns, int rows,
                                float cell, const std::vector<float>& heights) {
    Terrain g;
    g.record = record;
    g.x = x;
    g.z = z;
    g.cell = cell;
    g.columns = columns;
    g.rows = rows;
    g.heights.reserve(heights.size());
    for (float h : heights) g.heights.push_back(h + y);
    g.minY = *std::min_element(g.heights.begin(), g.heights.end());
    g.maxY = *std::max_element(g.heights.begin(), g.heights.end());
    g.cellMin.resize(static_cast<std::size_t>(columns - 1) * (rows - 1));
    g.cellMax.resize(g.cellMin.size());
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            float h[4] = {g.heights[r * columns + c], g.heights[r * columns + c + 1], g.heights[(r + 1) * columns + c],
                          g.heights[(r + 1) * columns + c + 1]};
            std::size_t i = static_cast<std::size_t>(r) * (columns - 1) + c;
            g.cellMin[i] = std::min({h[0], h[1], h[2], h[3]});
            g.cellMax[i] = std::max({h[0], h[1], h[2], h[3]});
        }
    }
    terrains_.push_back(std::move(g));
}

void StaticRayIndex::build() {
    nodes_.clear();
    if (tris_.empty()) return;
    centres_.resize(tris_.size());
    for (std::size_t i = 0; i < tris_.size(); ++i) {
        const Tri& t = tris_[i];
        centres_[i] = (vertices_[t.v[0]] + vertices_[t.v[1]] + vertices_[t.v[2]]) / 3.0f;
    }
    nodes_.reserve(2 * tris_.size() / kLeafSize + 2);
    nodes_.emplace_back();
    split(0, 0, static_cast<std::uint32_t>(tris_.size()), 0);
    centres_.clear();
    centres_.shrink_to_fit();
}

void StaticRayIndex::split(std::uint32_t node, std::uint32_t first, std::uint32_t count, int depth) {
    btVector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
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
        nodes_[node].start = first;
        nodes_[node].count = count;
        return;
    }
    int axis = (chi - clo).maxAxis();
    std::uint32_t mid = first + count / 2;
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), first);
    std::nth_element(order.begin(), order.begin() + (mid - first), order.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return centres_[x][axis] < centres_[y][axis]; });
    std::vector<Tri> tris(count);
    std::vector<btVector3> centres(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        tris[i] = tris_[order[i]];
        centres[i] = centres_[order[i]];
    }
    std::copy(tris.begin(), tris.end(), tris_.begin() + first);
    std::copy(centres.begin(), centres.end(), centres_.begin() + first);
    auto left = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_.emplace_back();
    nodes_[node].start = left;
    nodes_[node].count = 0;
    split(left, first, mid - first, depth + 1);
    split(left + 1, mid, first + count - mid, depth + 1);
}

}  // namespace physics
