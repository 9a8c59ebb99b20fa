// The OpenGL 3.3 core back end. Expects a current context (made by the window layer) and reaches GL
// through libepoxy.
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/RenderPipeline.h"
#include "platform/render/Texture.h"

// GLSL 3.30 on the desktop; GLSL ES 3.00 on WebGL2 (the web build defines GR_GL_ES).
#ifdef GR_GL_ES
#define GR_GLSL_VERSION "#version 300 es\nprecision highp float;\nprecision highp int;"
#else
// This literal has no line break: the raw strings that follow it begin with one, which ends the
// #version line. ProgramFor inserts its define after the first line break, so #version has to stay
// the first line.
#define GR_GLSL_VERSION "#version 330 core"
#endif

namespace Engine {

namespace {

// The GL objects of meshes and textures belong to the device that made them. The device keeps a
// list of them and, when it goes (while its context is still current), frees every one and marks it
// ownerless: what outlives the device (a process-wide cache, a run ended later) then holds no GL
// name, calls no GL when it goes, and is rebuilt by the next device that draws it.
struct GlResource : GpuResource {
    // Deletes the GL names and sets them to zero. Forget and the device's destructor call it, and
    // both clear the owner afterwards, so the same names are not deleted twice.
    virtual void FreeNames() = 0;
};
using ResourceList = std::vector<GlResource*>;

// A resource that goes before its device: off the device's list (its owner), GL objects freed.
void Forget(GlResource* r) {
    // No owner means that the device has already freed the names or that the object was never
    // listed, so there is nothing to do here.
    if (!r->owner) return;
    // owner is the address of the owning device's list: it identifies the device and also leads to
    // the list that this entry must leave.
    auto& v = *static_cast<ResourceList*>(const_cast<void*>(r->owner));
    auto it = std::find(v.begin(), v.end(), r);
    if (it != v.end()) {
        *it = v.back();
        // The last entry has taken the removed one's place, so nothing else moves; the list keeps
        // no order.
        v.pop_back();
    }
    r->FreeNames();
    r->owner = nullptr;
}

// Shared by the mesh programs. Attribute locations 0 to 3 must match the order and sizes that
// Upload sets up: position 3 floats, normal 3, uv 2, colour 4. The normal may have any length
// here, since Lit normalises it per fragment.
const char* kVertex = GR_GLSL_VERSION R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uView;
uniform mat4 uProj;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMatrix * aNormal;
    vUV = aUV;
    vColor = aColor;
    gl_Position = uProj * uView * w;
}
)";

// Goes in front of each FragBody. The device sets the uniforms whose names Link knows; _Color,
// _MainTex and those a body adds come from the material. Lit negates uSunDir because it points the
// way the light travels, and a surface turned away from the sun gets the ambient part alone.
const char* kFragHeader = GR_GLSL_VERSION R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec2 uTargetSize;
// 1 when _MainTex is a coverage texture (one channel): it reads as white with the coverage in
// alpha. Done here rather than by a texture swizzle, which WebGL2 does not have.
uniform int uCoverage;
vec4 MainTex(vec2 uv) {
#ifdef GR_UNTEXTURED
    return vec4(1.0); // no texture: what the white one would give, without the fetch
#else
    vec4 t = texture(_MainTex, uv);
    return uCoverage == 1 ? vec4(1.0, 1.0, 1.0, t.r) : t;
#endif
}
vec3 Lit(vec3 albedo) {
    vec3 n = normalize(vNormal);
    return albedo * (uAmbient + uSunColor * max(dot(n, -uSunDir), 0.0));
}
)";

// Returns the main function that ProgramFor appends to kFragHeader. Standard and Slice call Lit
// and so depend on the sun and ambient uniforms; the other kinds show their colour unlit.
const char* FragBody(ShaderKind k) {
    switch (k) {
    case ShaderKind::Standard:
        return "void main() { vec4 c = _Color * MainTex(vUV) * vColor; fragColor = vec4(Lit(c.rgb), c.a); }";
    case ShaderKind::UnlitColor: return "void main() { fragColor = _Color * vColor; }";
    case ShaderKind::UnlitTexture:
    case ShaderKind::UnlitTransparent:
    case ShaderKind::Text:
    case ShaderKind::UI:
    case ShaderKind::Particles:
        return "void main() { fragColor = _Color * MainTex(vUV) * vColor; }";
    case ShaderKind::PortalScreen:
        // The texture is looked up by screen position and not by uv: halfway across the target
        // reads u = 0.5, wherever the surface lies. It calls texture directly, so the
        // GR_UNTEXTURED define does not change this kind.
        return "uniform int displayMask;\n"
               "void main() {\n"
               "  if (displayMask == 1) fragColor = texture(_MainTex, gl_FragCoord.xy / uTargetSize);\n"
               "  else fragColor = _Color;\n"
               "}";
    case ShaderKind::Slice:
        // Drops the part on the side the normal points to. With centre (0, 0, 0), normal (0, 1, 0)
        // and offset 0.5, fragments above y = 0.5 are discarded.
        return "uniform vec3 sliceCentre;\nuniform vec3 sliceNormal;\nuniform float sliceOffsetDst;\n"
               "void main() {\n"
               "  vec3 centre = sliceCentre + sliceNormal * sliceOffsetDst;\n"
               "  if (dot(vWorld - centre, sliceNormal) > 0.0) discard;\n"
               "  vec4 c = _Color * MainTex(vUV) * vColor; fragColor = vec4(Lit(c.rgb), c.a);\n"
               "}";
    // DrawSky has its own shader pair for the gradient; a mesh drawn with this kind comes out
    // magenta.
    case ShaderKind::SkyGradient: break;
    }
    return "void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }";
}

// uSkyDepth: just in front of the far plane when drawn first (under everything), on it when drawn
// after the geometry (only where the depth buffer still holds the clear value).
const char* kSkyVertex = GR_GLSL_VERSION R"(
out vec2 vNdc;
uniform float uSkyDepth;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vNdc = p;
    gl_Position = vec4(p, uSkyDepth, 1.0);
}
)";
// Unprojects a point on the far plane to get the view direction of the pixel, then maps its height
// from -1..1 to 0..1. The horizon (dir.y = 0) gives t = 0.5, an even mix, and straight up gives
// _TopColor alone.
const char* kSkyFragment = GR_GLSL_VERSION R"(
in vec2 vNdc;
out vec4 fragColor;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform vec4 _TopColor;
uniform vec4 _BottomColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCameraPos);
    float t = clamp(dir.y * 0.5 + 0.5, 0.0, 1.0);
    fragColor = mix(_BottomColor, _TopColor, t);
}
)";

// Returns the shader's name even when compiling fails; the error is logged here and the link that
// follows fails as well.
GLuint Compile(GLenum type, const std::string& src) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        Debug::LogError(std::string("GL shader compile failed: ") + log);
    }
    return s;
}

// An active uniform whose value comes from the material. In BindProps the type picks the GL setter
// and propId is matched against the material's property ids.
struct Uniform {
    GLint loc;
    GLenum type;
    int propId;
    bool isColor; // defaults to white when the material does not set it
};

// A linked program and its uniform locations. A location of -1 means that the program has no such
// uniform; GL ignores writes to it, which is why view and proj are set without a check.
struct Program {
    GLuint id = 0;
    // Starts at 0 while the device's serial starts at 1, so a new program gets its shared values
    // at its first draw.
    uint64_t passSerial = 0; // pass whose shared uniforms are set
    GLint model = -1, view = -1, proj = -1, normalMatrix = -1, sunDir = -1, sunColor = -1, ambient = -1,
          targetSize = -1, invViewProj = -1, cameraPos = -1, skyDepth = -1, coverage = -1;
    std::vector<Uniform> props; // every other active uniform, bound from material properties
};

Program Link(const std::string& vs, const std::string& fs) {
    Program p;
    GLuint v = Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
    p.id = glCreateProgram();
    glAttachShader(p.id, v);
    glAttachShader(p.id, f);
    glLinkProgram(p.id);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    // The id is kept after a failure and both callers store the result, so the error is logged
    // once and not at each draw.
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        Debug::LogError(std::string("GL program link failed: ") + log);
    }
    // The shaders are still attached, so GL only marks them and deletes them along with the
    // program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint n = 0;
    glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &n);
    // Asks the linked program what it uses, so a new shader parameter needs no entry here: a name
    // outside the chain below is taken as a material property. A property that shares a name with
    // the chain would not reach the shader from the material.
    for (GLint i = 0; i < n; ++i) {
        char name[128];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(p.id, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        GLint loc = glGetUniformLocation(p.id, name);
        std::string s = name;
        if (s == "uModel") p.model = loc;
        else if (s == "uView") p.view = loc;
        else if (s == "uProj") p.proj = loc;
        else if (s == "uNormalMatrix") p.normalMatrix = loc;
        else if (s == "uSunDir") p.sunDir = loc;
        else if (s == "uSunColor") p.sunColor = loc;
        else if (s == "uAmbient") p.ambient = loc;
        else if (s == "uTargetSize") p.targetSize = loc;
        else if (s == "uInvViewProj") p.invViewProj = loc;
        else if (s == "uCameraPos") p.cameraPos = loc;
        else if (s == "uSkyDepth") p.skyDepth = loc;
        else if (s == "uCoverage") p.coverage = loc;
        else p.props.push_back({loc, type, Shader::PropertyToID(s), s.find("Color") != std::string::npos});
    }
    return p;
}

struct GlMesh : GlResource {
    GLuint vao = 0, vbo = 0, ibo = 0;
    std::vector<std::pair<size_t, size_t>> ranges; // (first index, count) per sub-mesh
    void FreeNames() override {
        if (vao) glDeleteVertexArrays(1, &vao);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (ibo) glDeleteBuffers(1, &ibo);
        vao = vbo = ibo = 0;
    }
    // Called here and not in the base destructor, because by then the call to FreeNames would no
    // longer reach this class.
    ~GlMesh() override { Forget(this); }
};

// A texture, or a render target with its framebuffer and depth buffer. The device's own targets
// (the copy, the screen at render resolution) are not listed: the device frees those itself.
struct GlTexture : GlResource {
    // fbo and depth stay 0 for a plain texture, and depth also for a target without a depth
    // buffer; FreeNames skips zeros.
    GLuint tex = 0, fbo = 0, depth = 0;
    void FreeNames() override {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (depth) glDeleteRenderbuffers(1, &depth);
        if (tex) glDeleteTextures(1, &tex);
        tex = fbo = depth = 0;
    }
    ~GlTexture() override { Forget(this); }
};

// Works on the texture currently bound. The minifying filter must be set because GL's default
// expects mipmaps, and these textures have just one level.
void SetSampling(const Texture& t) {
    GLint f = t.filterMode() == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    GLint w = t.wrapMode() == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
}

// Draws in passes. BeginPass binds the target and resets the state cache, the optional pass
// settings and Clear follow, then DrawSky and DrawMesh draw; ResolveScreen puts a scaled screen
// into the window at the end. GL copies of meshes and textures are made at first use, compared by
// version, and stored in the mesh's or texture's own slot, while _resources lists them so that the
// destructor can free them.
class GlDevice final : public RenderDevice {
public:
    GlDevice() {
        glEnable(GL_DEPTH_TEST);
        glFrontFace(GL_CW); // triangles are clockwise seen from the front (left-handed world)
        glCullFace(GL_BACK);
        // Rows have no padding. At GL's default of 4, a one-channel texture 5 pixels wide would be
        // read as rows of 8 bytes.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The core profile needs a vertex array bound for a draw even when it reads no attributes,
        // as the sky's does.
        glGenVertexArrays(1, &_emptyVao);
    }
    ~GlDevice() override {
        for (auto& [k, p] : _programs) glDeleteProgram(p.id);
        glDeleteProgram(_sky.id);
        glDeleteVertexArrays(1, &_emptyVao);
        // The copy and the internal screen have no owner, so their destructors, which run after
        // this body, free nothing; it has to happen here.
        if (_snapshot.tex) glDeleteTextures(1, &_snapshot.tex);
        _snapshot.tex = 0;
        if (_screen.fbo) { glDeleteFramebuffers(1, &_screen.fbo); glDeleteRenderbuffers(1, &_screen.depth); glDeleteTextures(1, &_screen.tex); }
        _screen.fbo = _screen.depth = _screen.tex = 0;
        // Every mesh's and texture's GL objects go now, while the context is current.
        for (GlResource* r : _resources) {
            r->FreeNames();
            r->owner = nullptr;
        }
        _resources.clear();
    }
    bool isNull() const override { return false; }
    const char* name() const override { return "opengl"; }

    // Starts a pass and resets its settings, so SetPassClip and SetPassReadsOwnTarget must come
    // after this call. They must also come before Clear, which depends on both.
    void BeginPass(RenderTexture* target, int screenW, int screenH, const Rect& vp) override {
        _currentTarget = target;
        _snapshotFresh = false;
        _passClip = false;
        _passReadsOwnTarget = true;
        _untexturedVariants = RenderOptions::Current().skipWhiteTexture;
        if (target) {
            // Target may have to build the framebuffer and then restores the earlier binding, so
            // the bind comes after it.
            GlTexture& t = Target(*target);
            glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
            _targetW = target->width();
            _targetH = target->height();
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, ScreenFramebuffer(screenW, screenH));
            _targetW = screenW;
            _targetH = screenH;
        }
        glViewport(static_cast<GLint>(vp.x), static_cast<GLint>(vp.y), static_cast<GLsizei>(vp.width), static_cast<GLsizei>(vp.height));
        // Also raises the pass serial, so that each program takes this pass's view, projection and
        // light again at its first draw.
        ResetStateCache();
    }

    // Limits the pass to a rect, or lifts the limit when given null. It needs the target size that
    // BeginPass stored.
    void SetPassClip(const Rect* rect) override {
        _passClip = rect != nullptr;
        if (rect) {
            // Whole pixels: the rect's edges are rounded outwards.
            const int x0 = std::max(0, static_cast<int>(std::floor(rect->x)));
            const int y0 = std::max(0, static_cast<int>(std::floor(rect->y)));
            const int x1 = std::min(_targetW, static_cast<int>(std::ceil(rect->x + rect->width)));
            const int y1 = std::min(_targetH, static_cast<int>(std::ceil(rect->y + rect->height)));
            _clip = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        }
        // Applied at once, so that a Clear before the first draw is limited too.
        ApplyScissor(false, nullptr);
    }

    // With false, Clear makes no copy of the target and BindSnapshot accepts an older one.
    void SetPassReadsOwnTarget(bool reads) override { _passReadsOwnTarget = reads; }

    void Clear(bool color, bool depth, const Color& c) override {
        // What the texture held before this pass is what its own screen shows during the pass.
        if (color && _currentTarget && _passReadsOwnTarget) TakeSnapshot(*_currentTarget);
        GLbitfield bits = 0;
        if (color) { glClearColor(c.r, c.g, c.b, c.a); bits |= GL_COLOR_BUFFER_BIT; }
        // glClear obeys the depth mask, so depth would stay uncleared if writing were off.
        if (depth) { glDepthMask(GL_TRUE); bits |= GL_DEPTH_BUFFER_BIT; }
        // It obeys the scissor as well: a clipped pass clears just its clip.
        if (bits) glClear(bits);
    }

    // Fills the screen with one triangle and writes no depth, so geometry drawn later is not
    // hidden. It changes GL state without going through the cache, which is why it ends with
    // ResetStateCache.
    void DrawSky(const Material& sky, const PassInfo& pass, bool behindGeometry) override {
        if (!_sky.id) _sky = Link(kSkyVertex, kSkyFragment);
        glUseProgram(_sky.id);
        glUniform1f(_sky.skyDepth, behindGeometry ? 1.0f : 0.9999f);
        // The sky ignores the camera's position: rotation only, so it stays at infinity.
        Matrix4x4 viewRot = pass.view;
        // Column 3 holds the translation in glm's column-major layout.
        viewRot[3] = Vector4(0, 0, 0, 1);
        Matrix4x4 inv = glm::inverse(pass.projection * viewRot);
        glUniformMatrix4fv(_sky.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
        // With the translation gone, the camera sits at the origin in the space that inv leads
        // back to.
        glUniform3f(_sky.cameraPos, 0, 0, 0);
        BindProps(_sky, sky);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDepthMask(GL_FALSE);
        // Drawn after the geometry, the sky has depth 1.0, equal to GL's default clear value;
        // GL_LESS would reject it everywhere.
        glDepthFunc(GL_LEQUAL);
        glBindVertexArray(_emptyVao);
        // No buffer is read: the vertex shader derives the corners (-1, -1), (3, -1) and (-1, 3)
        // from gl_VertexID, and that triangle contains the whole -1 to 1 square.
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
        ResetStateCache();
    }

    // Draws one sub-mesh. GL state changes only where it differs from the cached values, so
    // neighbouring draws that share a program and material cost the fewest calls.
    void DrawMesh(const DrawCall& call, const PassInfo& pass) override {
        const Mesh& mesh = *call.mesh;
        GlMesh& gm = Upload(mesh);
        // A sub-mesh index out of range is skipped without an error.
        if (call.subMesh < 0 || static_cast<size_t>(call.subMesh) >= gm.ranges.size()) return;
        auto [first, count] = gm.ranges[static_cast<size_t>(call.subMesh)];
        if (count == 0) return;
        const Material& mat = *call.material;
        ShaderKind kind = mat.shader()->kind();
        // The texture is checked at each draw, so a material that gains or loses one changes
        // variant by itself.
        Program& p = ProgramFor(kind, _untexturedVariants && Untextured(mat));
        // glUniform calls write to the program in use, so the switch comes before them.
        if (_boundProgram != p.id) {
            glUseProgram(p.id);
            _boundProgram = p.id;
        }
        // Per-pass values go once per program and pass; material values once per material run.
        if (p.passSerial != _passSerial) {
            p.passSerial = _passSerial;
            glUniformMatrix4fv(p.view, 1, GL_FALSE, glm::value_ptr(pass.view));
            glUniformMatrix4fv(p.proj, 1, GL_FALSE, glm::value_ptr(pass.projection));
            // The uniform is active in programs that call Lit, so one check stands for all three
            // light values. They are read once here; a later change shows when the serial next
            // rises.
            if (p.sunDir >= 0) {
                Vector3 d = RenderSettings::sunDirection();
                Color sc = RenderSettings::sunColor(), am = RenderSettings::ambientLight();
                glUniform3f(p.sunDir, d.x, d.y, d.z);
                glUniform3f(p.sunColor, sc.r, sc.g, sc.b);
                glUniform3f(p.ambient, am.r, am.g, am.b);
            }
            if (p.targetSize >= 0) glUniform2f(p.targetSize, static_cast<float>(_targetW), static_cast<float>(_targetH));
        }
        glUniformMatrix4fv(p.model, 1, GL_FALSE, glm::value_ptr(call.model));
        if (p.normalMatrix >= 0) {
            // The inverse transpose keeps normals perpendicular under uneven scale: a model
            // stretched to twice its size in x has the x of its normals halved. Lit normalises the
            // result.
            glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(call.model)));
            glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, glm::value_ptr(nm));
        }
        // Uniform values stay with the program, but texture bindings belong to the context, so a
        // program switch binds the material again. So does a new pass, where the target that
        // BindTexture compares with may be another one.
        if (_lastMaterial != &mat || _lastMaterialProgram != p.id || _lastMaterialPass != _passSerial) {
            BindProps(p, mat);
            _lastMaterial = &mat;
            _lastMaterialProgram = p.id;
            _lastMaterialPass = _passSerial;
        }

        bool transparent = mat.shader()->transparent();
        // These kinds are drawn without culling, so their winding does not matter.
        bool twoSided = kind == ShaderKind::PortalScreen || kind == ShaderKind::Text || kind == ShaderKind::UI ||
                        kind == ShaderKind::Particles;
        SetCap(GL_CULL_FACE, !twoSided, _cull);
        SetCap(GL_BLEND, transparent, _blend);
        if (transparent && !_blendFuncSet) {
            // Colour blends as usual, while alpha builds up as coverage: 0.5 over 0.5 gives 0.5 +
            // 0.5 * 0.5 = 0.75. Scaling alpha by itself as well would give 0.5.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            _blendFuncSet = true;
        }
        // Transparent surfaces write no depth, so they do not block what is drawn behind them
        // later.
        int write = transparent ? 0 : 1;
        if (_depthWrite != write) {
            glDepthMask(write ? GL_TRUE : GL_FALSE);
            _depthWrite = write;
        }
        SetCap(GL_DEPTH_TEST, call.depthTest, _depthTest);
        // The rect is read only when the call has its own scissor.
        ApplyScissor(call.scissor, &call.scissorRect);
        glBindVertexArray(gm.vao);
        // GL wants the offset in bytes: a sub-mesh that starts at index 36 begins at byte 144.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(first * sizeof(uint32_t)));
    }

    // Fills rgba with 4 bytes per pixel, lowest row first. With no source it reads the screen;
    // while the internal screen is in use, the coordinates are pixels at render resolution, not
    // window pixels.
    bool ReadPixels(RenderTexture* source, int x, int y, int w, int h, std::vector<uint8_t>& rgba) override {
        if (w <= 0 || h <= 0) return false;
        GLint prev = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prev);
        if (source) {
            // A render texture without a GL side from this device has nothing to read. The binding
            // is still unchanged at this point, so nothing needs restoring.
            if (!Mine(source->gpu())) return false;
            glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GlTexture*>(source->gpu().res.get())->fbo);
        } else {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, _screenScaled ? _screen.fbo : 0);
        }
        rgba.assign(static_cast<size_t>(w) * h * 4, 0);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(prev));
        return glGetError() == GL_NO_ERROR;
    }

    // Destroying the GL side takes it off the device's list and deletes its names; a later use
    // builds a new one.
    void ReleaseTexture(RenderTexture& t) override { t.gpu().res.reset(); }

    // Takes effect at the next screen pass, where ScreenFramebuffer compares it with the render
    // size. While either value is 0, screen passes draw straight into the window.
    void SetDrawableSize(int w, int h) override {
        _drawableW = w;
        _drawableH = h;
    }

    // Stretches the internal screen over the window, so it belongs after the last screen pass.
    // When the passes drew into the window itself there is nothing to do.
    void ResolveScreen() override {
        if (!_screenScaled) return;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _screen.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The scissor test limits blits too and would cut the image to the last box.
        glDisable(GL_SCISSOR_TEST);
        glBlitFramebuffer(0, 0, _screenW, _screenH, 0, 0, _drawableW, _drawableH, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ResetStateCache();
    }

private:
    // The framebuffer screen passes draw into: the window's, or the internal one at the render
    // resolution when that differs from the window's size.
    GLuint ScreenFramebuffer(int w, int h) {
        // With a window of 1920 by 1080, a pass of 1280 by 720 goes to the internal target; at
        // equal sizes framebuffer 0, the window's, is used.
        _screenScaled = _drawableW > 0 && _drawableH > 0 && (w != _drawableW || h != _drawableH);
        if (!_screenScaled) return 0;
        // Rebuilt when the render size changes; otherwise the target and its contents carry over
        // from pass to pass.
        if (!_screen.fbo || _screenW != w || _screenH != h) {
            if (_screen.fbo) { glDeleteFramebuffers(1, &_screen.fbo); glDeleteRenderbuffers(1, &_screen.depth); glDeleteTextures(1, &_screen.tex); }
            glGenTextures(1, &_screen.tex);
            glBindTexture(GL_TEXTURE_2D, _screen.tex);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glGenRenderbuffers(1, &_screen.depth);
            glBindRenderbuffer(GL_RENDERBUFFER, _screen.depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
            glGenFramebuffers(1, &_screen.fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, _screen.fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _screen.tex, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _screen.depth);
            _screenW = w;
            _screenH = h;
        }
        return _screen.fbo;
    }

    // Someone else (a new pass, the sky, the debug panel) may have touched GL state: start over.
    void ResetStateCache() {
        // One increment outdates both the shared uniforms of each program and the last material,
        // since each is compared with this serial.
        ++_passSerial;
        _boundProgram = 0;
        glUseProgram(0);
        _lastMaterial = nullptr;
        // -1 matches neither on nor off, so the next SetCap is sure to call GL.
        _scissor = -1;
        _scissorBox = {-1, -1, -1, -1};
        ApplyScissor(false, nullptr);
        // Set to a known state and not just marked unknown, because DrawSky relies on the depth
        // test without setting it.
        glEnable(GL_DEPTH_TEST);
        _depthTest = 1;
        glDepthMask(GL_TRUE);
        _depthWrite = 1;
        _cull = _blend = -1;
        _blendFuncSet = false;
    }
    // The scissor of a draw: its own rect (UI masks) within the pass's clip, or the pass's clip.
    void ApplyScissor(bool own, const Rect* rect) {
        std::array<int, 4> box{0, 0, 0, 0};
        const bool on = _passClip || own;
        if (own) {
            // A draw's own rect is cut to whole pixels by dropping the fraction, unlike the pass
            // clip, which is rounded outwards.
            const int x0 = static_cast<int>(rect->x), y0 = static_cast<int>(rect->y);
            const int w = static_cast<int>(std::max(0.f, rect->width)), h = static_cast<int>(std::max(0.f, rect->height));
            box = {x0, y0, w, h};
            if (_passClip) {
                // The overlap of both boxes: an own box of 100, 20, 50, 30 in a clip of 0, 0, 120,
                // 40 ends at 120 and 40, which gives 100, 20, 20, 20. Boxes that do not meet get
                // size 0, and nothing is drawn.
                const int x1 = std::min(x0 + w, _clip[0] + _clip[2]), y1 = std::min(y0 + h, _clip[1] + _clip[3]);
                box[0] = std::max(x0, _clip[0]);
                box[1] = std::max(y0, _clip[1]);
                box[2] = std::max(0, x1 - box[0]);
                box[3] = std::max(0, y1 - box[1]);
            }
        } else if (_passClip) {
            box = _clip;
        }
        SetCap(GL_SCISSOR_TEST, on, _scissor);
        // GL keeps the box while the test is off, so the remembered one still holds when the test
        // comes back on.
        if (on && box != _scissorBox) {
            glScissor(box[0], box[1], box[2], box[3]);
            _scissorBox = box;
        }
    }

    // The slot's GL side if this device made it; one left by an earlier device is dropped.
    GpuResource* Mine(GpuSlot& slot) {
        // Returns null when nothing usable is left, which tells the caller to build. Dropping a
        // side whose device is gone calls no GL, because that device cleared its owner.
        if (slot.res && slot.res->owner != &_resources) slot.res.reset();
        return slot.res.get();
    }
    // A new GL side, listed as this device's.
    template <class T> std::unique_ptr<T> Made() {
        auto r = std::make_unique<T>();
        r->owner = &_resources;
        // The list keeps a plain pointer while the slot gets ownership. Moving the unique_ptr does
        // not move the object, and its destructor removes the entry.
        _resources.push_back(r.get());
        return r;
    }

    // cached is 1 for on, 0 for off and -1 for unknown; the last one matches no request.
    static void SetCap(GLenum cap, bool on, int& cached) {
        if (cached == (on ? 1 : 0)) return;
        if (on) glEnable(cap); else glDisable(cap);
        cached = on ? 1 : 0;
    }

    // `untextured`: the variant that reads _MainTex as white without sampling it.
    Program& ProgramFor(ShaderKind k, bool untextured = false) {
        // Two keys per kind: a kind of value 3 would get 6 for the sampling variant and 7 for the
        // untextured one.
        const int key = static_cast<int>(k) * 2 + (untextured ? 1 : 0);
        auto it = _programs.find(key);
        if (it != _programs.end()) return it->second;
        std::string frag = std::string(kFragHeader) + FragBody(k);
        // GLSL wants #version before anything else, so the define goes in just after that line.
        if (untextured) frag.insert(frag.find('\n') + 1, "#define GR_UNTEXTURED\n");
        Program p = Link(kVertex, frag);
        // References into an unordered_map survive its growth, so the caller may keep using this
        // one.
        return _programs.emplace(key, p).first->second;
    }

    // A material whose _MainTex is unset or the white texture (sampling it gives exactly 1).
    static bool Untextured(const Material& mat) {
        const auto t = mat.mainTexture();
        return !t || t.get() == Texture2D::White().get();
    }

    // Sets the material's uniforms on the program, which must be the one in use. The loop follows
    // the shader's uniforms, not the material's properties: a property unknown to the shader is
    // passed over, and a uniform the material lacks still gets a value.
    void BindProps(const Program& p, const Material& mat) {
        int unit = 0;
        for (const Uniform& u : p.props) {
            const Material::Value* v = nullptr;
            for (auto& prop : mat.properties())
                if (prop.id == u.propId) { v = &prop.value; break; }
            switch (u.type) {
            case GL_SAMPLER_2D: {
                const Texture* t = nullptr;
                // A missing property, or one that holds something other than a texture, leaves t
                // null, and BindTexture then takes the white one.
                if (v) if (auto* tp = std::get_if<std::shared_ptr<Texture>>(v)) t = tp->get();
                glActiveTexture(GL_TEXTURE0 + unit);
                BindTexture(t);
                glUniform1i(u.loc, unit);
                if (p.coverage >= 0 && u.propId == Material::MainTexId()) {
                    // A render texture fails this cast and is read as an ordinary colour texture.
                    auto* t2 = dynamic_cast<const Texture2D*>(t ? t : Texture2D::White().get());
                    glUniform1i(p.coverage, t2 && t2->channels() == 1 ? 1 : 0);
                }
                ++unit;
                break;
            }
            case GL_INT: glUniform1i(u.loc, mat.GetInt(u.propId)); break;
            case GL_FLOAT: glUniform1f(u.loc, mat.GetFloat(u.propId)); break;
            case GL_FLOAT_VEC2: { Vector4 x = mat.GetVector(u.propId); glUniform2f(u.loc, x.x, x.y); break; }
            case GL_FLOAT_VEC3: { Vector4 x = mat.GetVector(u.propId); glUniform3f(u.loc, x.x, x.y, x.z); break; }
            case GL_FLOAT_VEC4: {
                // Programs remember uniform values, so an unset one must be written too, or the
                // previous material's value would show. White leaves a product unchanged, hence
                // the default for colours.
                Vector4 x = v ? mat.GetVector(u.propId) : (u.isColor ? Vector4(1) : Vector4(0));
                glUniform4f(u.loc, x.x, x.y, x.z, x.w);
                break;
            }
            default: break;
            }
        }
        // Code outside the loop, such as the copy made by Clear, binds to whichever unit is
        // active, so unit 0 is selected again.
        glActiveTexture(GL_TEXTURE0);
    }

    // Binds t to the active texture unit after bringing its GL side up to date. What is not a
    // RenderTexture is treated as a Texture2D.
    void BindTexture(const Texture* t) {
        if (!t) t = Texture2D::White().get();
        if (auto* rt = dynamic_cast<const RenderTexture*>(t)) {
            // Looked up before the check below, so a render texture that no pass has drawn into
            // yet is created, cleared, and can be sampled.
            GlTexture& g = Target(const_cast<RenderTexture&>(*rt));
            if (rt == _currentTarget) {
                // Sampling the texture being drawn into (a portal seen through itself) is undefined
                // in GL: sample a copy of what it holds so far instead.
                BindSnapshot(*rt);
                return;
            }
            glBindTexture(GL_TEXTURE_2D, g.tex);
            return;
        }
        auto* t2 = static_cast<const Texture2D*>(t);
        auto& slot = t2->gpu();
        // Uploads when this device has no GL side yet or the version has moved on. In the second
        // case the name is kept and the image replaced.
        if (!Mine(slot) || slot.res->version != t2->version()) {
            if (!slot.res) {
                auto g = Made<GlTexture>();
                glGenTextures(1, &g->tex);
                slot.res = std::move(g);
            }
            auto* g = static_cast<GlTexture*>(slot.res.get());
            glBindTexture(GL_TEXTURE_2D, g->tex);
            if (t2->channels() == 1) {
                glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, t2->width(), t2->height(), 0, GL_RED, GL_UNSIGNED_BYTE, t2->data().data());
                // Read as white with the coverage in alpha by the shader (uCoverage).
            } else {
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t2->width(), t2->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t2->data().data());
            }
            SetSampling(*t2);
            g->version = t2->version();
            return;
        }
        glBindTexture(GL_TEXTURE_2D, static_cast<GlTexture*>(slot.res.get())->tex);
    }

    // Uses the copy Clear made in this pass if there is one; a pass that did not clear its colour
    // gets it here, at the first draw that samples the target. Later draws share that copy and do
    // not see what was drawn in between.
    void BindSnapshot(const RenderTexture& rt) {
        // A pass that said it does not read its target only binds it where nothing is sampled (a
        // screen drawn blank): any texture other than the target will do, the old copy included.
        if (!_snapshotFresh && (_passReadsOwnTarget || !_snapshot.tex)) TakeSnapshot(rt);
        glBindTexture(GL_TEXTURE_2D, _snapshot.tex);
    }

    void TakeSnapshot(const RenderTexture& rt) {
        if (!_snapshot.tex) glGenTextures(1, &_snapshot.tex);
        glBindTexture(GL_TEXTURE_2D, _snapshot.tex);
        // One texture serves as the copy for whichever target is current, so its storage is
        // allocated again just when the size differs.
        if (_snapshotW != rt.width() || _snapshotH != rt.height()) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rt.width(), rt.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            SetSampling(rt);
            _snapshotW = rt.width();
            _snapshotH = rt.height();
        }
        // The bound framebuffer is the render texture's own. A clipped pass reads (and overwrites)
        // only its clip, so only that part is copied.
        if (_passClip) glCopyTexSubImage2D(GL_TEXTURE_2D, 0, _clip[0], _clip[1], _clip[0], _clip[1], _clip[2], _clip[3]);
        else glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, rt.width(), rt.height());
        _snapshotFresh = true;
    }

    // Returns the GL side of a render texture. Storage and framebuffer are made for one size and
    // depth, so a changed version drops the old side and builds a new one.
    GlTexture& Target(RenderTexture& rt) {
        auto& slot = rt.gpu();
        if (Mine(slot) && slot.res->version == rt.version()) return *static_cast<GlTexture*>(slot.res.get());
        slot.res.reset();
        GLint prevFbo = 0, prevTex = 0;
        // BindTexture can get here in the middle of a pass. Without restoring both bindings at the
        // end, the pass would go on drawing into the new target.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &prevFbo);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &prevTex);
        auto g = Made<GlTexture>();
        glGenTextures(1, &g->tex);
        glBindTexture(GL_TEXTURE_2D, g->tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rt.width(), rt.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        SetSampling(rt);
        glGenFramebuffers(1, &g->fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, g->fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g->tex, 0);
        // A depth of 24 gets a 24-bit buffer and 16 a 16-bit one. With 0 there is none, and the
        // depth test then lets every fragment through.
        if (rt.depth() > 0) {
            glGenRenderbuffers(1, &g->depth);
            glBindRenderbuffer(GL_RENDERBUFFER, g->depth);
            glRenderbufferStorage(GL_RENDERBUFFER, rt.depth() > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, rt.width(), rt.height());
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g->depth);
        }
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            Debug::LogError("Render texture framebuffer is incomplete");
        // A fresh target starts cleared, not with whatever memory it got (all of it: no scissor).
        glDisable(GL_SCISSOR_TEST);
        // The call above bypassed the cache, so this records it; the next ApplyScissor turns the
        // test back on if the pass is clipped.
        _scissor = 0;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(prevFbo));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(prevTex));
        g->version = rt.version();
        // Taken before the move leaves g empty; the object itself stays at its address.
        GlTexture& ref = *g;
        slot.res = std::move(g);
        if (!rt.IsCreated()) rt.Create();
        return ref;
    }

    // Returns the mesh's buffers, refilled completely when its version has changed. The GL names
    // are kept across refills.
    GlMesh& Upload(const Mesh& mesh) {
        auto& slot = mesh.gpu();
        if (Mine(slot) && slot.res->version == mesh.version()) return *static_cast<GlMesh*>(slot.res.get());
        if (!slot.res) {
            auto g = Made<GlMesh>();
            glGenVertexArrays(1, &g->vao);
            glGenBuffers(1, &g->vbo);
            glGenBuffers(1, &g->ibo);
            slot.res = std::move(g);
        }
        auto* g = static_cast<GlMesh*>(slot.res.get());
        const auto& v = mesh.vertices();
        const auto& n = mesh.normals();
        const auto& uv = mesh.uv();
        const auto& col = mesh.colors();
        // An attribute counts only if it has one entry per vertex. Otherwise a fixed value fills
        // its place, so the layout is the same for each mesh: normal up, uv zero, and white, which
        // leaves the colour product unchanged.
        const bool hasN = n.size() == v.size(), hasUV = uv.size() == v.size(), hasC = col.size() == v.size();
        std::vector<float> data;
        data.reserve(v.size() * 12);
        for (size_t i = 0; i < v.size(); ++i) {
            data.insert(data.end(), {v[i].x, v[i].y, v[i].z});
            if (hasN) data.insert(data.end(), {n[i].x, n[i].y, n[i].z}); else data.insert(data.end(), {0.f, 1.f, 0.f});
            if (hasUV) data.insert(data.end(), {uv[i].x, uv[i].y}); else data.insert(data.end(), {0.f, 0.f});
            if (hasC) data.insert(data.end(), {col[i].r, col[i].g, col[i].b, col[i].a}); else data.insert(data.end(), {1.f, 1.f, 1.f, 1.f});
        }
        std::vector<uint32_t> idx;
        g->ranges.clear();
        for (int s = 0; s < mesh.subMeshCount(); ++s) {
            const auto& t = mesh.GetTriangles(s);
            // Sub-meshes lie one after the other in a single index buffer: sizes 36 and 6 give the
            // ranges (0, 36) and (36, 6).
            g->ranges.emplace_back(idx.size(), t.size());
            idx.insert(idx.end(), t.begin(), t.end());
        }
        // The vertex array records the index buffer and the attribute pointers, so it must be
        // bound before both are set.
        glBindVertexArray(g->vao);
        glBindBuffer(GL_ARRAY_BUFFER, g->vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g->ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(), GL_DYNAMIC_DRAW);
        const GLsizei stride = 12 * sizeof(float);
        const int sizes[4] = {3, 3, 2, 4};
        size_t off = 0;
        for (GLuint a = 0; a < 4; ++a) {
            glEnableVertexAttribArray(a);
            // Also ties the attribute to the buffer bound to GL_ARRAY_BUFFER. The offsets are 0,
            // 3, 6 and 8 floats, or 0, 12, 24 and 32 bytes in a stride of 48.
            glVertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(off * sizeof(float)));
            off += static_cast<size_t>(sizes[a]);
        }
        // Unbound so that a later index buffer binding cannot change this mesh's record.
        glBindVertexArray(0);
        g->version = mesh.version();
        return *g;
    }

    ResourceList _resources; // GL sides of meshes and textures made by this device (their owner)
    std::unordered_map<int, Program> _programs;
    Program _sky;
    GLuint _emptyVao = 0;
    int _targetW = 0, _targetH = 0;
    // Compared by address in BindTexture to notice a pass that samples its own target; null in a
    // screen pass.
    const RenderTexture* _currentTarget = nullptr;
    GlTexture _snapshot;
    int _snapshotW = 0, _snapshotH = 0;
    // Set once the copy has been taken in the current pass, and cleared by BeginPass.
    bool _snapshotFresh = false;
    // State cache (valid within one pass).
    uint64_t _passSerial = 1;
    GLuint _boundProgram = 0;
    // Compared by address, never read through.
    const Material* _lastMaterial = nullptr;
    GLuint _lastMaterialProgram = 0;
    uint64_t _lastMaterialPass = 0;
    int _cull = -1, _blend = -1, _depthTest = -1, _depthWrite = -1, _scissor = -1;
    std::array<int, 4> _scissorBox{-1, -1, -1, -1}; // last glScissor box
    // The current pass's clip (x, y, width, height in target pixels) and whether it reads its target.
    bool _passClip = false;
    std::array<int, 4> _clip{0, 0, 0, 0};
    bool _passReadsOwnTarget = true;
    bool _untexturedVariants = true; // RenderOptions::skipWhiteTexture, read at each pass
    bool _blendFuncSet = false;
    // Render-resolution target for the screen.
    int _drawableW = 0, _drawableH = 0, _screenW = 0, _screenH = 0;
    // Decided at each screen pass by ScreenFramebuffer, then read by ReadPixels and ResolveScreen.
    bool _screenScaled = false;
    GlTexture _screen;
};

} // namespace

// The constructor calls GL straight away, so the context must be current before this.
std::unique_ptr<RenderDevice> CreateGlDevice() { return std::make_unique<GlDevice>(); }

} // namespace Engine
