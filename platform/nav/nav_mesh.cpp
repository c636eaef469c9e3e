// NavMesh on Recast (voxelise, regions, polygons) and Detour (mesh and queries), one tile.
#include "platform/nav/nav_mesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace nav {
namespace {

// Bounds the polygons in a corridor and also the corners of a path, as both scratch arrays in Impl
// are sized by it.
constexpr int kMaxPathPolys = 512;
// The node pool of the Detour query. A search that uses it up ends with a partial path instead of
// growing.
constexpr int kMaxNodes = 4096;

// Keeps the first error Recast reports, so the caller can say why a build failed.
class BuildContext : public rcContext {
  public:
    // Logging has to be enabled here, or rcContext would not pass messages on to doLog.
    BuildContext() : rcContext(true) {}
    std::string message;

  protected:
    void doLog(const rcLogCategory category, const char* msg, const int) override {
        if (category == RC_LOG_ERROR && message.empty()) message = msg;
    }
};

struct RecastData {
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    // BuildData can return after any stage, and this frees what exists by then. The Recast free
    // functions accept null for stages not reached.
    ~RecastData() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

}  // namespace

struct NavMesh::Impl {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    int polys = 0;
    // Query scratch, reused by every call.
    mutable dtPolyRef path[kMaxPathPolys];
    // CalculatePath writes this scratch although it is const, so calls on one NavMesh must not run
    // at the same time. Each corner takes three floats.
    mutable float straight[kMaxPathPolys * 3];
    ~Impl() {
        // The query keeps a pointer to the mesh, so it is freed first. Either may still be null
        // when Create gave up early.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

float NavMeshPath::length() const {
    float total = 0;
    // Starting at 1 makes an empty path and a single corner both give 0. Corners (0,0,0), (3,0,0)
    // and (3,0,4) give 3 + 4 = 7.
    for (std::size_t i = 1; i < corners.size(); ++i)
        total += Vector3::Distance(corners[i - 1], corners[i]);
    return total;
}

NavMesh::NavMesh() : impl_(std::make_unique<Impl>()) {}
// Defaulted below the definition of Impl, because unique_ptr needs the complete type to delete it.
NavMesh::~NavMesh() = default;

std::shared_ptr<const NavMeshData> NavMesh::BuildData(const NavGeometry& g,
                                                      const NavBuildSettings& s,
                                                      std::string& error) {
    error.clear();
    if (g.indices.empty() || g.indices.size() % 3 != 0 || g.vertices.size() < 3) {
        error = "no walkable triangles";
        return nullptr;
    }
    // Recast uses the indices without checking them, so a bad one must be caught here before it
    // reads outside the vertex array.
    for (int index : g.indices) {
        if (index < 0 || static_cast<std::size_t>(index) >= g.vertices.size()) {
            error = "a triangle names vertex " + std::to_string(index) + " of " +
                    std::to_string(g.vertices.size());
            return nullptr;
        }
    }
    for (const Vector3& v : g.vertices) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            error = "a vertex is not a finite number";
            return nullptr;
        }
    }
    // Recast takes a flat float array. The assertion below guarantees that Vector3 has no padding,
    // so vertex i starts at float 3 * i.
    const float* verts = &g.vertices[0].x;
    static_assert(sizeof(Vector3) == 3 * sizeof(float));
    const int nverts = static_cast<int>(g.vertices.size());
    const int ntris = static_cast<int>(g.indices.size() / 3);

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Recast counts in whole cells. Height and radius round up and climb rounds down, so the agent
    // is never treated as smaller or more able than asked: a radius of 0.5 with 0.2 cells becomes
    // 3 cells, and a climb of 0.75 with 0.2 cell height becomes 3.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / cfg.cs);
    cfg.maxSimplificationError = s.maxSimplificationError;
    // The setting is the side of a square in cells, while Recast wants an area: a size of 8
    // becomes 64 cells.
    cfg.minRegionArea = static_cast<int>(s.minRegionSize * s.minRegionSize);
    cfg.mergeRegionArea = 400;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    // Detail distances are given in cells and scaled to world units here. A distance of 0 switches
    // off the extra height sampling.
    cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : cfg.cs * s.detailSampleDistance;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
    rcCalcBounds(verts, nverts, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    if (cfg.width <= 0 || cfg.height <= 0) {
        error = "the walkable geometry has no extent";
        return nullptr;
    }
    // The product is computed in long long because two large int sizes could overflow. A grid of
    // 4096 by 4096 cells is exactly at the limit and passes.
    if (static_cast<long long>(cfg.width) * cfg.height > 16LL * 1024 * 1024) {
        error = "the walkable geometry is too large for one navigation tile";
        return nullptr;
    }

    BuildContext ctx;
    RecastData rd;
    // Used for failed Recast stages, where it adds the first logged error. Checks of the input set
    // `error` directly, as Recast has logged nothing about them.
    auto fail = [&](const char* what) {
        error = std::string(what) + (ctx.message.empty() ? "" : ": " + ctx.message);
        return nullptr;
    };

    rd.solid = rcAllocHeightfield();
    if (!rd.solid || !rcCreateHeightfield(&ctx, *rd.solid, cfg.width, cfg.height, cfg.bmin,
                                          cfg.bmax, cfg.cs, cfg.ch)) {
        return fail("could not create the height field");
    }
    // Zero is Recast's null area, so triangles start unwalkable and the next call marks those
    // within the slope limit.
    std::vector<unsigned char> areas(ntris, 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, g.indices.data(), ntris,
                            areas.data());
    if (!g.walkable.empty()) {
        if (g.walkable.size() != static_cast<std::size_t>(ntris)) {
            error = "the walkable flags do not match the triangles";
            return nullptr;
        }
        for (int t = 0; t < ntris; ++t) {
            // The flags can only take walkability away, and a steep triangle stays unwalkable
            // whatever its flag. A cleared triangle is still rasterised, so it keeps blocking the
            // space it fills.
            if (!g.walkable[t]) areas[t] = RC_NULL_AREA;
        }
    }
    if (!rcRasterizeTriangles(&ctx, verts, nverts, g.indices.data(), areas.data(), ntris, *rd.solid,
                              cfg.walkableClimb)) {
        return fail("could not rasterise the triangles");
    }
    // This filter can make spans walkable again, so it must run before the ledge filter or it
    // would undo part of that result.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *rd.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *rd.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *rd.solid);

    rd.chf = rcAllocCompactHeightfield();
    if (!rd.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb,
                                              *rd.solid, *rd.chf)) {
        return fail("could not build the compact height field");
    }
    // Moves the walkable border inwards by the agent's radius, so that paths can treat the agent
    // as a point. It must precede the regions, which are built from what remains.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *rd.chf))
        return fail("could not erode the walkable area");
    // rcBuildRegions grows its regions from this distance field, so the two calls must stay in
    // this order.
    if (!rcBuildDistanceField(&ctx, *rd.chf)) return fail("could not build the distance field");
    if (!rcBuildRegions(&ctx, *rd.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return fail("could not build regions");
    rd.cset = rcAllocContourSet();
    if (!rd.cset ||
        !rcBuildContours(&ctx, *rd.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *rd.cset)) {
        return fail("could not build contours");
    }
    rd.pmesh = rcAllocPolyMesh();
    if (!rd.pmesh || !rcBuildPolyMesh(&ctx, *rd.cset, cfg.maxVertsPerPoly, *rd.pmesh)) {
        return fail("could not build polygons");
    }
    rd.dmesh = rcAllocPolyMeshDetail();
    if (!rd.dmesh || !rcBuildPolyMeshDetail(&ctx, *rd.pmesh, *rd.chf, cfg.detailSampleDist,
                                            cfg.detailSampleMaxError, *rd.dmesh)) {
        return fail("could not build the detail mesh");
    }
    // Recast counts an empty result as success, for example when erosion removes narrow surfaces
    // entirely, so it is turned into an error here.
    if (rd.pmesh->npolys == 0) {
        error = "no walkable surface is large enough for an agent";
        return nullptr;
    }
    // Every walkable polygon is area 0 with flag bit 0, so area masks select by bit.
    for (int i = 0; i < rd.pmesh->npolys; ++i) {
        // The remap must precede the shift below. Recast's walkable id is 63, which no bit of a
        // 16-bit flag could represent.
        if (rd.pmesh->areas[i] == RC_WALKABLE_AREA) rd.pmesh->areas[i] = kWalkableArea;
        rd.pmesh->flags[i] = static_cast<unsigned short>(1u << rd.pmesh->areas[i]);
    }

    std::vector<float> linkVerts;
    std::vector<float> linkRadii;
    std::vector<unsigned short> linkFlags;
    std::vector<unsigned char> linkAreas, linkDirs;
    std::vector<unsigned int> linkIds;
    for (std::size_t i = 0; i < g.links.size(); ++i) {
        const NavGeometry::Link& l = g.links[i];
        // The link arrays run in parallel: entry i of each belongs to link i, with six floats per
        // link here, start and then end.
        linkVerts.insert(linkVerts.end(),
                         {l.start.x, l.start.y, l.start.z, l.end.x, l.end.y, l.end.z});
        linkRadii.push_back(l.radius);
        // Links use the same scheme as polygons, so a link of area 2 has flag 4 and needs bit 2 in
        // the caller's mask. The flags hold 16 bits, which limits usable areas to 0 to 15.
        linkFlags.push_back(static_cast<unsigned short>(1u << l.area));
        linkAreas.push_back(static_cast<unsigned char>(l.area));
        linkDirs.push_back(DT_OFFMESH_CON_BIDIR);
        linkIds.push_back(static_cast<unsigned int>(i));
    }

    dtNavMeshCreateParams params{};
    params.verts = rd.pmesh->verts;
    params.vertCount = rd.pmesh->nverts;
    params.polys = rd.pmesh->polys;
    params.polyAreas = rd.pmesh->areas;
    params.polyFlags = rd.pmesh->flags;
    params.polyCount = rd.pmesh->npolys;
    params.nvp = rd.pmesh->nvp;
    params.detailMeshes = rd.dmesh->meshes;
    params.detailVerts = rd.dmesh->verts;
    params.detailVertsCount = rd.dmesh->nverts;
    params.detailTris = rd.dmesh->tris;
    params.detailTriCount = rd.dmesh->ntris;
    params.offMeshConVerts = linkVerts.empty() ? nullptr : linkVerts.data();
    params.offMeshConRad = linkRadii.empty() ? nullptr : linkRadii.data();
    params.offMeshConFlags = linkFlags.empty() ? nullptr : linkFlags.data();
    params.offMeshConAreas = linkAreas.empty() ? nullptr : linkAreas.data();
    params.offMeshConDir = linkDirs.empty() ? nullptr : linkDirs.data();
    params.offMeshConUserID = linkIds.empty() ? nullptr : linkIds.data();
    params.offMeshConCount = static_cast<int>(g.links.size());
    // Detour wants these three in world units, so they come from the settings and not from the
    // cell counts in cfg.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    rcVcopy(params.bmin, rd.pmesh->bmin);
    rcVcopy(params.bmax, rd.pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;

    unsigned char* data = nullptr;
    int dataSize = 0;
    // params only points into rd and the link vectors, so those must live until this call returns.
    // The block it makes holds its own copy of everything.
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
        error = "could not create the navigation data (too many vertices for one tile?)";
        return nullptr;
    }
    auto result = std::make_shared<NavMeshData>();
    // The block comes from Detour's allocator and must go back through dtFree. Copying it into a
    // vector lets the result manage its own memory.
    result->bytes.assign(data, data + dataSize);
    dtFree(data);
    result->polygons = rd.pmesh->npolys;
    result->settings = s;
    return result;
}

std::unique_ptr<NavMesh> NavMesh::Create(const NavMeshData& data, std::string& error) {
    std::unique_ptr<NavMesh> result(new NavMesh());
    result->settings_ = data.settings;
    Impl& impl = *result->impl_;
    // The mesh writes links into its tile and later frees it with dtFree. It therefore gets its
    // own dtAlloc block, and one NavMeshData can serve several meshes.
    auto* copy =
        static_cast<unsigned char*>(dtAlloc(static_cast<int>(data.bytes.size()), DT_ALLOC_PERM));
    if (!copy) {
        error = "out of memory for the navigation mesh";
        return nullptr;
    }
    std::memcpy(copy, data.bytes.data(), data.bytes.size());
    impl.mesh = dtAllocNavMesh();
    if (!impl.mesh || dtStatusFailed(impl.mesh->init(copy, static_cast<int>(data.bytes.size()),
                                                     DT_TILE_FREE_DATA))) {
        dtFree(copy);  // a failed init does not take the tile
        error = "could not initialise the navigation mesh";
        return nullptr;
    }
    impl.query = dtAllocNavMeshQuery();
    // The mesh owns the tile by now, so a failure here must not free `copy`. Destroying `result`
    // releases both.
    if (!impl.query || dtStatusFailed(impl.query->init(impl.mesh, kMaxNodes))) {
        error = "could not initialise the navigation query";
        return nullptr;
    }
    // Counts the ground polygons from Recast only. Links are not included.
    impl.polys = data.polygons;
    return result;
}

std::unique_ptr<NavMesh> NavMesh::Build(const NavGeometry& g, const NavBuildSettings& s,
                                        std::string& error) {
    // BuildData clears `error` at its start but Create does not, so success is told by the
    // returned pointer.
    std::shared_ptr<const NavMeshData> data = BuildData(g, s, error);
    return data ? Create(*data, error) : nullptr;
}

int NavMesh::polygonCount() const { return impl_->polys; }

namespace {
dtQueryFilter filterFor(std::uint32_t areaMask) {
    dtQueryFilter f;
    // Bit n of the mask admits area n, and bits above 15 are dropped because polygon flags are 16
    // bits wide. A mask of 5 admits areas 0 and 2, and a mask of 0 admits nothing.
    f.setIncludeFlags(static_cast<unsigned short>(areaMask & 0xFFFFu));
    f.setExcludeFlags(0);
    return f;
}
}  // namespace

bool NavMesh::SamplePosition(Vector3 point, NavMeshHit& hit, float maxDistance,
                             std::uint32_t areaMask) const {
    // Reset first, so a failed call does not leave an earlier hit in place.
    hit = NavMeshHit{};
    // Written as a negation so that NaN is refused along with zero and negative distances.
    if (!(maxDistance > 0)) return false;
    dtQueryFilter filter = filterFor(areaMask);
    float extents[3] = {maxDistance, maxDistance, maxDistance};
    dtPolyRef ref = 0;
    float nearest[3];
    // Finding nothing is not an error for Detour. It reports success with a reference of 0, so
    // both are tested.
    if (dtStatusFailed(impl_->query->findNearestPoly(&point.x, extents, &filter, &ref, nearest)) ||
        !ref)
        return false;
    Vector3 p{nearest[0], nearest[1], nearest[2]};
    float d = Vector3::Distance(p, point);
    // Detour searches a box, whose corners lie further away than maxDistance. With a limit of 1, a
    // point 0.8 off in both x and z is in the box but 1.13 away, and is refused.
    if (d > maxDistance) return false;
    unsigned char area = 0;
    impl_->mesh->getPolyArea(ref, &area);
    hit.position = p;
    hit.distance = d;
    hit.area = area;
    hit.hit = true;
    return true;
}

bool NavMesh::CalculatePath(Vector3 start, Vector3 end, NavMeshPath& path,
                            std::uint32_t areaMask) const {
    path.clear();
    dtQueryFilter filter = filterFor(areaMask);
    // Points may be up to about an agent's height off the mesh (a transform at the feet or the
    // hip).
    float extents[3] = {2.0f, 4.0f, 2.0f};
    dtPolyRef startRef = 0, endRef = 0;
    float s[3], e[3];
    // The statuses are not needed, because a search that finds nothing leaves the reference 0 for
    // the check below. The path starts at the snapped point `s`, not at `start`.
    impl_->query->findNearestPoly(&start.x, extents, &filter, &startRef, s);
    impl_->query->findNearestPoly(&end.x, extents, &filter, &endRef, e);
    if (!startRef || !endRef) return false;
    int count = 0;
    dtStatus status =
        impl_->query->findPath(startRef, endRef, s, e, &filter, impl_->path, &count, kMaxPathPolys);
    if (dtStatusFailed(status) || count == 0) return false;
    // If the end cannot be reached, Detour returns the corridor to the polygon that came closest.
    // Comparing the last polygon also catches a corridor cut short at kMaxPathPolys.
    bool partial = dtStatusDetail(status, DT_PARTIAL_RESULT) || impl_->path[count - 1] != endRef;
    float target[3] = {e[0], e[1], e[2]};
    if (partial) {
        // Walk to the reachable point nearest to the wanted end.
        impl_->query->closestPointOnPoly(impl_->path[count - 1], e, target, nullptr);
    }
    int corners = 0;
    // findPath gives only a corridor of polygons. This step pulls a straight line through it and
    // returns the turning points, including both ends.
    status = impl_->query->findStraightPath(s, target, impl_->path, count, impl_->straight, nullptr,
                                            nullptr, &corners, kMaxPathPolys);
    if (dtStatusFailed(status) || corners == 0) return false;
    path.corners.reserve(corners);
    for (int i = 0; i < corners; ++i) {
        path.corners.push_back(
            {impl_->straight[3 * i], impl_->straight[3 * i + 1], impl_->straight[3 * i + 2]});
    }
    // A partial path also returns true, so callers who need to arrive must check the status.
    path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return true;
}

}  // namespace nav
