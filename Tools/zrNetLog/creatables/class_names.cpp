#include "creatables/class_names.h"

#include "diagnostics/debug_channel.h"
#include "protocol/display_nodes.h"
#include "protocol/payload_readers.h"

#include <numeric>

namespace {

// The class names by class id, the three ranges of kClassIdRanges one after
// the other; each row starts with the id of its first entry.
constexpr const char* kClassNames[] = {
    // Ids 0x000 to 0x13B
    /* 0x000 */ "zrSceneNode", "zrSceneObject", "qmKeyedObject", "zrBitmap", "zrMipmap", "zrCubicEnvironmap",
    /* 0x006 */ "zrLayer", "qmGMaterial", "zrParticleSystem", "zrParticleEffect", "zrParticleCollisionEffectBeat", "zrParticleFadeVolumeEffect",
    /* 0x00C */ "zrBoundInterface", "zrRenderTarget", "zrCubicRenderTarget", "zrCubicRenderTargetModifier", "zrObjInterface", "zrAudioInterface",
    /* 0x012 */ "zrAudible", "zrAudibleNull", "zrWinAudible", "zrCoordinateInterface", "zrDrawInterface", "zrDrawable",
    /* 0x018 */ "zrDrawableMesh", "zrDrawableIce", "zrPhysical", "zrPhysicalMesh", "zrSimulationInterface", "zrCameraModifier",
    /* 0x01E */ "zrModifier", "zrSingleModifier", "zrSimpleModifier", "zxSecurePreloader", "UNUSED_zrRandomTMModifier", "zrInterestingModifier",
    /* 0x024 */ "zrDetectorModifier", "zrSimplePhysicalMesh", "zrCompoundPhysicalMesh", "zrMultiModifier", "zrSynchedObject", "zrSoundBuffer",
    /* 0x02A */ "UNUSED_zrAliasModifier", "zrPickingDetector", "zrCollisionDetector", "zrLogicModifier", "zrConditionalObject", "zrANDConditionalObject",
    /* 0x030 */ "zrORConditionalObject", "zrPickedConditionalObject", "zrActivatorConditionalObject", "zrTimerCallbackManager", "zrKeyPressConditionalObject", "zrAnimationEventConditionalObject",
    /* 0x036 */ "zrControlEventConditionalObject", "zrObjectInBoxConditionalObject", "zrLocalPlayerInBoxConditionalObject", "zrObjectIntersectPlaneConditionalObject", "zrLocalPlayerIntersectPlaneConditionalObject", "zrPortalDrawable",
    /* 0x03C */ "zrPortalPhysical", "zrSpawnModifier", "zrFacingConditionalObject", "zrPXPhysical", "zrViewFaceModifier", "zrLayerInterface",
    /* 0x042 */ "zrLayerWrapper", "zrLayerAnimation", "zrLayerDepth", "zrLayerMovie", "zrLayerBink", "zrLayerAVI",
    /* 0x048 */ "zrSound", "zrWin32Sound", "zrLayerOr", "zrAudioSystem", "zrDrawableSpans", "UNUSED_zrDrawablePatchSet",
    /* 0x04E */ "zrInputManager", "zrLogicModBase", "zrFogEnvironment", "zrNetApp", "zrNetClientMgr", "zr2WayWinAudible",
    /* 0x054 */ "zrLightInfo", "zrDirectionalLightInfo", "zrOmniLightInfo", "zrSpotLightInfo", "zrLightSpace", "zrNetClientApp",
    /* 0x05A */ "zrNetServerApp", "zrClient", "UNUSED_zrCompoundTMModifier", "zrCameraBrain", "zrCameraBrain_Default", "zrCameraBrain_Drive",
    /* 0x060 */ "zrCameraBrain_Fixed", "zrCameraBrain_FixedPan", "zxGUIClickMapCtrl", "zrListener", "zrAvatarMod", "zrAvatarAnim",
    /* 0x066 */ "zrAvatarAnimMgr", "zrOccluder", "zrMobileOccluder", "zrLayerShadowBase", "zrLimitedDirLightInfo", "zrAGAnim",
    /* 0x06C */ "zrAGModifier", "zrAGMasterMod", "zrCameraBrain_Avatar", "zrCameraRegionDetector", "zrCameraBrain_FP", "zrLineFollowMod",
    /* 0x072 */ "zrLightModifier", "zrOmniModifier", "zrSpotModifier", "zrLtdDirModifier", "zrSeekPointMod", "zrOneShotMod",
    /* 0x078 */ "zrRandomCommandMod", "zrRandomSoundMod", "zrPostEffectMod", "zrObjectInVolumeDetector", "zrResponderModifier", "zrAxisAnimModifier",
    /* 0x07E */ "zrLayerLightBase", "zrFollowMod", "zrTransitionMgr", "UNUSED___zrInventoryMod", "UNUSED___zrInventoryObjMod", "zrLinkEffectsMgr",
    /* 0x084 */ "zrWin32StreamingSound", "UNUSED___zrPythonMod", "zrActivatorActivatorConditionalObject", "zrSoftVolume", "zrSoftVolumeSimple", "zrSoftVolumeComplex",
    /* 0x08A */ "zrSoftVolumeUnion", "zrSoftVolumeIntersect", "zrSoftVolumeInvert", "zrWin32LinkSound", "zrLayerLinkAnimation", "zrArmatureMod",
    /* 0x090 */ "zrCameraBrain_Freelook", "zrHavokConstraintsMod", "zrHingeConstraintMod", "zrWheelConstraintMod", "zrStrongSpringConstraintMod", "zrArmatureLODMod",
    /* 0x096 */ "zrWin32StaticSound", "zxGameGUIMgr", "zxGUIDialogMod", "zrCameraBrain1", "zrVirtualCam1", "zrCameraModifier1",
    /* 0x09C */ "zrCameraBrain1_Drive", "zrCameraBrain1_POA", "zrCameraBrain1_Avatar", "zrCameraBrain1_Fixed", "zrCameraBrain1_POAFixed", "zxGUIButtonMod",
    /* 0x0A2 */ "zrPythonFileMod", "zxGUIControlMod", "zrExcludeRegionModifier", "zxGUIDraggableMod", "zrVolumeSensorConditionalObject", "zrVolActivatorConditionalObject",
    /* 0x0A8 */ "zrMsgForwarder", "zrBlower", "zxGUIListBoxMod", "zxGUITextBoxMod", "zxGUIEditBoxMod", "zrDynamicTextMap",
    /* 0x0AE */ "zrSittingModifier", "zxGUIUpDownPairMod", "zxGUIValueCtrl", "zxGUIKnobCtrl", "zrAvLadderMod", "zrCameraBrain1_FirstPerson",
    /* 0x0B4 */ "zrCloneSpawnModifier", "zrClothingItem", "zrClothingOutfit", "zrClothingBase", "zrClothingMgr", "zxGUIDragBarCtrl",
    /* 0x0BA */ "zxGUICheckBoxCtrl", "zxGUIRadioGroupCtrl", "zxPlayerBookMod", "zxGUIDynDisplayCtrl", "UNUSED_zrLayerProject", "zrInputInterfaceMgr",
    /* 0x0C0 */ "zrRailCameraMod", "zrMultistageBehMod", "zrCameraBrain1_Circle", "zrParticleWindEffect", "zrAnimEventModifier", "zrAutoProfile",
    /* 0x0C6 */ "zxGUISkin", "zrAVIWriter", "zrParticleCollisionEffect", "zrParticleCollisionEffectDie", "zrParticleCollisionEffectBounce", "zrInterfaceInfoModifier",
    /* 0x0CC */ "zrSharedMesh", "zrArmatureEffectsMgr", "zxMarkerMgr", "zrVehicleModifier", "zrParticleLocalWind", "zrParticleUniformWind",
    /* 0x0D2 */ "zrInstanceDrawInterface", "zrShadowMaster", "zrShadowCaster", "zrPointShadowMaster", "zrDirectShadowMaster", "zrSDLModifier",
    /* 0x0D8 */ "zrPhysicalSDLModifier", "zrClothingSDLModifier", "zrAvatarSDLModifier", "zrAGMasterSDLModifier", "zrPythonSDLModifier", "zrLayerSDLModifier",
    /* 0x0DE */ "zrAnimTimeConvertSDLModifier", "zrResponderSDLModifier", "zrSoundSDLModifier", "zrResManagerHelper", "zrAvatarPhysicalSDLModifier", "zrArmatureEffect",
    /* 0x0E4 */ "zrArmatureEffectFootSound", "zrEAXListenerMod", "zrDynaDecalMgr", "zrObjectInVolumeAndFacingDetector", "zrDynaFootMgr", "zrDynaRippleMgr",
    /* 0x0EA */ "zrDynaBulletMgr", "zrDecalEnableMod", "zrPrintShape", "zrDynaPuddleMgr", "zxGUIMultiLineEditCtrl", "zrLayerAnimationBase",
    /* 0x0F0 */ "zrLayerSDLAnimation", "zrATCAnim", "zrAgeGlobalAnim", "zrSubworldRegionDetector", "zrAvatarMgr", "zrNPCSpawnMod",
    /* 0x0F6 */ "zrActivePrintShape", "zrExcludeRegionSDLModifier", "zrLOSDispatch", "zrDynaWakeMgr", "zrSimulationMgr", "zrWaveSet7",
    /* 0x0FC */ "zrPanicLinkRegion", "zrWin32GroupedSound", "zrFilterCoordInterface", "zrStereizer", "zrCCRMgr", "zrCCRSpecialist",
    /* 0x102 */ "zrCCRSeniorSpecialist", "zrCCRShiftSupervisor", "zrCCRGameOperator", "zrShader", "zrDynamicEnvMap", "zrSimpleRegionSensor",
    /* 0x108 */ "zrMorphSequence", "zrEmoteAnim", "zrDynaRippleVSMgr", "UNUSED_zrWaveSet6", "zxGUIProgressCtrl", "zrMaintainersMarkerModifier",
    /* 0x10E */ "zrMorphSequenceSDLMod", "zrMorphDataSet", "zrHardRegion", "zrHardRegionPlanes", "zrHardRegionComplex", "zrHardRegionUnion",
    /* 0x114 */ "zrHardRegionIntersect", "zrHardRegionInvert", "zrVisRegion", "zrVisMgr", "zrRegionBase", "zxGUIPopUpMenu",
    /* 0x11A */ "zxGUIMenuItem", "zrCoopCoordinator", "zrFont", "zrFontCache", "zrRelevanceRegion", "zrRelevanceMgr",
    /* 0x120 */ "zxJournalBook", "zrLayerTargetContainer", "zrImageLibMod", "zrParticleFlockEffect", "zrParticleSDLMod", "zrAgeLoader",
    /* 0x126 */ "zrWaveSetBase", "zrPhysicalSndGroup", "zxBookData", "zrDynaTorpedoMgr", "zrDynaTorpedoVSMgr", "zrClusterGroup",
    /* 0x12C */ "zrGameMarkerModifier", "zrLODMipmap", "zrSwimDetector", "zrFadeOpacityMod", "zrFadeOpacityLay", "zrDistOpacityMod",
    /* 0x132 */ "zrArmatureModBase", "zrSwimRegionInterface", "zrSwimCircularCurrentRegion", "zrParticleFollowSystemEffect", "zrSwimStraightCurrentRegion", "zxObjectFlocker",
    /* 0x138 */ "zrGrassShaderMod", "zrDynamicCamMap", "zrRidingAnimatedPhysicalDetector", "zrVolumeSensorConditionalObjectNoArbitration",
    // Ids 0x200 to 0x3C1
    /* 0x200 */ "zrObjRefMsg", "zrNodeRefMsg", "zrMessage", "zrRefMsg", "zrGenRefMsg", "zrTimeMsg",
    /* 0x206 */ "zrAnimCmdMsg", "zrParticleUpdateMsg", "zrLayRefMsg", "zrMatRefMsg", "zrCameraMsg", "zrInputEventMsg",
    /* 0x20C */ "zrKeyEventMsg", "zrMouseEventMsg", "zrEvalMsg", "zrTransformMsg", "zrControlEventMsg", "zrVaultCCRNode",
    /* 0x212 */ "zrLOSRequestMsg", "zrLOSHitMsg", "zrSingleModMsg", "zrMultiModMsg", "zrAvatarPhysicsEnableCallbackMsg", "zrMemberUpdateMsg",
    /* 0x218 */ "zrNetMsgPagingRoom", "zrActivatorMsg", "zrDispatch", "zrReceiver", "zrMeshRefMsg", "qmGRenderProcs",
    /* 0x21E */ "qmSfxAngleFade", "qmSfxDistFade", "qmSfxDistShade", "qmSfxGlobalShade", "qmSfxIntenseAlpha", "qmSfxObjDistFade",
    /* 0x224 */ "qmSfxObjDistShade", "qmDynamicValue", "qmDynamicScalar", "qmDynamicColorRGBA", "qmDynamicMatrix33", "qmDynamicMatrix44",
    /* 0x22A */ "zrOmniSqApplicator", "zrPreResourceMsg", "UNUSED_qmDynamicColorRGBA", "UNUSED_qmDynamicMatrix33", "UNUSED_qmDynamicMatrix44", "zrController",
    /* 0x230 */ "zrLeafController", "zrCompoundController", "UNUSED_zrRotController", "UNUSED_zrPosController", "UNUSED_zrScalarController", "UNUSED_zrPoint3Controller",
    /* 0x236 */ "UNUSED_zrScaleValueController", "UNUSED_zrQuatController", "UNUSED_zrMatrix33Controller", "UNUSED_zrMatrix44Controller", "UNUSED_zrEaseController", "UNUSED_zrSimpleScaleController",
    /* 0x23C */ "UNUSED_zrSimpleRotController", "zrCompoundRotController", "UNUSED_zrSimplePosController", "zrCompoundPosController", "zrTMController", "qmFogControl",
    /* 0x242 */ "zrIntRefMsg", "zrCollisionReactor", "zrCorrectionMsg", "zrPhysicalModifier", "zrPickedMsg", "zrCollideMsg",
    /* 0x248 */ "zrTriggerMsg", "zrInterestingModMsg", "zrDebugKeyEventMsg", "zrPhysicalProperties_DEAD", "zrSimplePhys", "zrMatrixUpdateMsg",
    /* 0x24E */ "zrCondRefMsg", "zrTimerCallbackMsg", "zrEventCallbackMsg", "zrSpawnModMsg", "zrSpawnRequestMsg", "zrLoadCloneMsg",
    /* 0x254 */ "zrEnableMsg", "zrWarpMsg", "zrAttachMsg", "zxConsole", "zrRenderMsg", "zrAnimTimeConvert",
    /* 0x25A */ "zrSoundMsg", "zrInterestingPing", "zrNodeCleanupMsg", "zrSpaceTree", "zrNetMessage", "zrNetMsgJoinReq",
    /* 0x260 */ "zrNetMsgJoinAck", "zrNetMsgLeave", "zrNetMsgPing", "zrNetMsgRoomsList", "zrNetMsgGroupOwner", "zrNetMsgGameStateRequest",
    /* 0x266 */ "zrNetMsgSessionReset", "zrNetMsgOmnibus", "zrNetMsgObject", "zrCCRInvisibleMsg", "zrLinkInDoneMsg", "zrNetMsgGameMessage",
    /* 0x26C */ "zrNetMsgStream", "zrAudioSysMsg", "zrDispatchBase", "zrServerReplyMsg", "zrDeviceRecreateMsg", "zrNetMsgStreamHelper",
    /* 0x272 */ "zrNetMsgObjectHelper", "zrIMouseXEventMsg", "zrIMouseYEventMsg", "zrIMouseBEventMsg", "zrLogicTriggerMsg", "zrPipeline",
    /* 0x278 */ "zrDXPipeline", "zrNetMsgVoice", "zrLightRefMsg", "zrNetMsgStreamedObject", "zrNetMsgSharedState", "zrNetMsgTestAndSet",
    /* 0x27E */ "zrNetMsgGetSharedState", "zrSharedStateMsg", "zrNetGenericServerTask", "zrNetClientMgrMsg", "zrLoadAgeMsg", "zrMessageWithCallbacks",
    /* 0x284 */ "zrClientMsg", "zrClientRefMsg", "zrNetMsgObjStateRequest", "zrCCRPetitionMsg", "zrVaultCCRInitializationTask", "zrNetServerMsg",
    /* 0x28A */ "zrNetServerMsgWithContext", "zrNetServerMsgRegisterServer", "zrNetServerMsgUnregisterServer", "zrNetServerMsgStartProcess", "zrNetServerMsgRegisterProcess", "zrNetServerMsgUnregisterProcess",
    /* 0x290 */ "zrNetServerMsgFindProcess", "zrNetServerMsgProcessFound", "zrNetMsgRoutingInfo", "zrNetServerSessionInfo", "zrSimulationMsg", "zrSimulationSynchMsg",
    /* 0x296 */ "zrHKSimulationSynchMsg", "zrAvatarMsg", "zrAvTaskMsg", "zrAvSeekMsg", "zrAvOneShotMsg", "zrSatisfiedMsg",
    /* 0x29C */ "zrNetMsgObjectListHelper", "zrNetMsgObjectUpdateFilter", "zrProxyDrawMsg", "zrSelfDestructMsg", "zrSimInfluenceMsg", "zrForceMsg",
    /* 0x2A2 */ "zrOffsetForceMsg", "zrTorqueMsg", "zrImpulseMsg", "zrOffsetImpulseMsg", "zrAngularImpulseMsg", "zrDampMsg",
    /* 0x2A8 */ "zrShiftMassMsg", "zrSimStateMsg", "zrFreezeMsg", "zrEventGroupMsg", "zrSuspendEventMsg", "zrNetMsgMembersListReq",
    /* 0x2AE */ "zrNetMsgMembersList", "zrNetMsgMemberInfoHelper", "zrNetMsgMemberListHelper", "zrNetMsgMemberUpdate", "zrNetMsgServerToClient", "zrNetMsgCreatePlayer",
    /* 0x2B4 */ "zrNetMsgAuthenticateHello", "zrNetMsgAuthenticateChallenge", "zrConnectedToVaultMsg", "zrCCRCommunicationMsg", "zrNetMsgInitialAgeStateSent", "zrInitialAgeStateLoadedMsg",
    /* 0x2BA */ "zrNetServerMsgFindServerBase", "zrNetServerMsgFindServerReplyBase", "zrNetServerMsgFindAuthServer", "zrNetServerMsgFindAuthServerReply", "zrNetServerMsgFindVaultServer", "zrNetServerMsgFindVaultServerReply",
    /* 0x2C0 */ "zrAvTaskSeekDoneMsg", "zrNCAgeJoinerMsg", "zrNetServerMsgVaultTask", "zrNetMsgVaultTask", "zrAgeLinkStruct", "zrVaultAgeInfoNode",
    /* 0x2C6 */ "zrNetMsgStreamableHelper", "zrNetMsgReceiversListHelper", "zrNetMsgListenListUpdate", "zrNetServerMsgPing", "zrNetMsgAlive", "zrNetMsgTerminated",
    /* 0x2CC */ "zrSDLModifierMsg", "zrNetMsgSDLState", "zrNetServerMsgSessionReset", "zrCCRBanLinkingMsg", "zrCCRSilencePlayerMsg", "zrRenderRequestMsg",
    /* 0x2D2 */ "zrRenderRequestAck", "zrNetMember", "zrNetGameMember", "zrNetTransportMember", "zrConvexVolume", "zrParticleGenerator",
    /* 0x2D8 */ "zrSimpleParticleGenerator", "zrParticleEmitter", "zrAGChannel", "zrMatrixChannel", "zrMatrixTimeScale", "zrMatrixBlend",
    /* 0x2DE */ "zrMatrixControllerChannel", "zrQuatPointCombine", "zrPointChannel", "zrPointConstant", "zrPointBlend", "zrQuatChannel",
    /* 0x2E4 */ "zrQuatConstant", "zrQuatBlend", "zrLinkToAgeMsg", "zrPlayerPageMsg", "zrCmdIfaceModMsg", "zrNetServerMsgPlsUpdatePlayer",
    /* 0x2EA */ "zrListenerMsg", "zrAnimPath", "zrClothingUpdateBCMsg", "zrNotifyMsg", "zrFakeOutMsg", "zrCursorChangeMsg",
    /* 0x2F0 */ "zrNodeChangeMsg", "UNUSED_zrAvEnableMsg", "zrLinkCallbackMsg", "zrTransitionMsg", "zrConsoleMsg", "zrVolumeIsect",
    /* 0x2F6 */ "zrSphereIsect", "zrConeIsect", "zrCylinderIsect", "zrParallelIsect", "zrConvexIsect", "zrComplexIsect",
    /* 0x2FC */ "zrUnionIsect", "zrIntersectionIsect", "zrModulator", "UNUSED___zrInventoryMsg", "zrLinkEffectsTriggerMsg", "zrLinkEffectBCMsg",
    /* 0x302 */ "zrResponderEnableMsg", "zrNetServerMsgHello", "zrNetServerMsgHelloReply", "zrNetServerMember", "zrResponderMsg", "zrOneShotMsg",
    /* 0x308 */ "zrVaultAgeInfoListNode", "zrNetServerMsgServerRegistered", "zrPointTimeScale", "zrPointControllerChannel", "zrQuatTimeScale", "zrAGApplicator",
    /* 0x30E */ "zrMatrixChannelApplicator", "zrPointChannelApplicator", "zrLightDiffuseApplicator", "zrLightAmbientApplicator", "zrLightSpecularApplicator", "zrOmniApplicator",
    /* 0x314 */ "zrQuatChannelApplicator", "zrScalarChannel", "zrScalarTimeScale", "zrScalarBlend", "zrScalarControllerChannel", "zrScalarChannelApplicator",
    /* 0x31A */ "zrSpotInnerApplicator", "zrSpotOuterApplicator", "zrNetServerMsgPlsRoutableMsg", "_UNUSED_zrPuppetBrainMsg", "zrATCEaseCurve", "zrConstAccelEaseCurve",
    /* 0x320 */ "zrSplineEaseCurve", "zrVaultAgeInfoInitializationTask", "zxGameGUIMsg", "zrNetServerMsgVaultRequestGameState", "zrNetServerMsgVaultGameState", "zrNetServerMsgVaultGameStateSave",
    /* 0x326 */ "zrNetServerMsgVaultGameStateSaved", "zrNetServerMsgVaultGameStateLoad", "zrNetClientTask", "zrNetMsgSDLStateBCast", "zrReplaceGeometryMsg", "zrNetServerMsgExitProcess",
    /* 0x32C */ "zrNetServerMsgSaveGameState", "zrAgeCoordinateInfo", "zrNetMsgGameMessageDirected", "zrLinkOutUnloadMsg", "zrScalarConstant", "zrMatrixConstant",
    /* 0x332 */ "zrAGCmdMsg", "zrParticleTransferMsg", "zrParticleKillMsg", "zrExcludeRegionMsg", "zrOneTimeParticleGenerator", "zrParticleApplicator",
    /* 0x338 */ "zrParticleLifeMinApplicator", "zrParticleLifeMaxApplicator", "zrParticlePPSApplicator", "zrParticleAngleApplicator", "zrParticleVelMinApplicator", "zrParticleVelMaxApplicator",
    /* 0x33E */ "zrParticleScaleMinApplicator", "zrParticleScaleMaxApplicator", "zrDynamicTextMsg", "zrCameraTargetFadeMsg", "zrAgeLoadedMsg", "zrPointControllerCacheChannel",
    /* 0x344 */ "zrScalarControllerCacheChannel", "zrLinkEffectsTriggerPrepMsg", "zrLinkEffectPrepBCMsg", "zrAvatarInputStateMsg", "zrAgeInfoStruct", "zrSDLNotificationMsg",
    /* 0x34A */ "zrNetClientConnectAgeVaultTask", "zrLinkingMgrMsg", "zrVaultNotifyMsg", "zrPlayerInfo", "zrSwapSpansRefMsg", "zxKI",
    /* 0x350 */ "zrDISpansMsg", "zrNetMsgCreatableHelper", "zrCreatableUuid", "zrNetMsgRequestMyVaultPlayerList", "zrDelayedTransformMsg", "zrSuperVNodeMgrInitTask",
    /* 0x356 */ "zrElementRefMsg", "zrClothingMsg", "zrEventGroupEnableMsg", "zxGUINotifyMsg", "UNUSED_zrAvBrain", "zrArmatureBrain",
    /* 0x35C */ "zrAvBrainHuman", "zrAvBrainCritter", "zrAvBrainDrive", "zrAvBrainSample", "zrAvBrainGeneric", "zrPreloaderMsg",
    /* 0x362 */ "zrAvBrainLadder", "zrInputIfaceMgrMsg", "zxKIMsg", "zrRemoteAvatarInfoMsg", "zrMatrixDelayedCorrectionApplicator", "zrAvPushBrainMsg",
    /* 0x368 */ "zrAvPopBrainMsg", "zrRoomLoadNotifyMsg", "zrAvTask", "zrAvAnimTask", "zrAvSeekTask", "zrNetCommAuthConnectedMsg",
    /* 0x36E */ "zrAvOneShotTask", "UNUSED_zrAvEnableTask", "zrAvTaskBrain", "zrAnimStage", "zrNetClientMember", "zrNetClientCommTask",
    /* 0x374 */ "zrNetServerMsgAuthRequest", "zrNetServerMsgAuthReply", "zrNetClientCommAuthTask", "zrClientGuid", "zrNetMsgVaultPlayerList", "zrNetMsgSetMyActivePlayer",
    /* 0x37A */ "zrNetServerMsgRequestAccountPlayerList", "zrNetServerMsgAccountPlayerList", "zrNetMsgPlayerCreated", "zrNetServerMsgVaultCreatePlayer", "zrNetServerMsgVaultPlayerCreated", "zrNetMsgFindAge",
    /* 0x380 */ "zrNetMsgFindAgeReply", "zrNetClientConnectPrepTask", "zrNetClientAuthTask", "zrNetClientGetPlayerVaultTask", "zrNetClientSetActivePlayerTask", "zrNetClientFindAgeTask",
    /* 0x386 */ "zrNetClientLeaveTask", "zrNetClientJoinTask", "zrNetClientCalibrateTask", "zrNetMsgDeletePlayer", "zrNetServerMsgVaultDeletePlayer", "zrNetCoreStatsSummary",
    /* 0x38C */ "zrCreatableGenericValue", "zrCreatableListHelper", "zrCreatableStream", "zrAvBrainGenericMsg", "zrAvTaskSeek", "zrAGInstanceCallbackMsg",
    /* 0x392 */ "zrArmatureEffectMsg", "zrArmatureEffectStateMsg", "zrShadowCastMsg", "zrBoundsIsect", "zrResMgrHelperMsg", "zrNetCommAuthMsg",
    /* 0x398 */ "zrNetCommFileListMsg", "zrNetCommFileDownloadMsg", "zrNetCommLinkToAgeMsg", "zrNetCommPlayerListMsg", "zrNetCommActivePlayerMsg", "zrNetCommCreatePlayerMsg",
    /* 0x39E */ "zrNetCommDeletePlayerMsg", "zrNetCommPublicAgeListMsg", "zrNetCommPublicAgeMsg", "zrNetCommRegisterAgeMsg", "zrVaultAdminInitializationTask", "zrMultistageModMsg",
    /* 0x3A4 */ "zrSoundVolumeApplicator", "zrCutter", "zrBulletMsg", "zrDynaDecalEnableMsg", "zrOmniCutoffApplicator", "zrArmatureUpdateMsg",
    /* 0x3AA */ "zrAvatarFootMsg", "zrNetOwnershipMsg", "zrNetMsgRelevanceRegions", "zrParticleFlockMsg", "zrAvatarBehaviorNotifyMsg", "zrATCChannel",
    /* 0x3B0 */ "zrScalarSDLChannel", "zrLoadAvatarMsg", "zrAvatarSetTypeMsg", "zrNetMsgLoadClone", "zrNetMsgPlayerPage", "zrVNodeInitTask",
    /* 0x3B6 */ "zrRippleShapeMsg", "zrEventManager", "zrVaultNeighborhoodInitializationTask", "zrNetServerMsgAgentRecoveryRequest", "zrNetServerMsgFrontendRecoveryRequest", "zrNetServerMsgBackendRecoveryRequest",
    /* 0x3BC */ "zrNetServerMsgAgentRecoveryData", "zrNetServerMsgFrontendRecoveryData", "zrNetServerMsgBackendRecoveryData", "zrSubWorldMsg", "zrMatrixDifferenceApp", "zrAvatarSpawnNotifyMsg",
    // Ids 0x400 to 0x477
    /* 0x400 */ "zrVaultGameServerInitializationTask", "zrNetClientFindDefaultAgeTask", "zrVaultAgeNode", "zrVaultAgeInitializationTask", "zrSetListenerMsg", "zrVaultSystemNode",
    /* 0x406 */ "zrAvBrainSwim", "zrNetMsgVault", "zrNetServerMsgVault", "zrVaultTask", "zrVaultConnectTask", "zrVaultNegotiateManifestTask",
    /* 0x40C */ "zrVaultFetchNodesTask", "zrVaultSaveNodeTask", "zrVaultFindNodeTask", "zrVaultAddNodeRefTask", "zrVaultRemoveNodeRefTask", "zrVaultSendNodeTask",
    /* 0x412 */ "zrVaultNotifyOperationCallbackTask", "zrVNodeMgrInitializationTask", "zrVaultPlayerInitializationTask", "zrNetVaultServerInitializationTask", "zrCommonNeighborhoodsInitTask", "zrVaultNodeRef",
    /* 0x418 */ "zrVaultNode", "zrVaultFolderNode", "zrVaultImageNode", "zrVaultTextNoteNode", "zrVaultSDLNode", "zrVaultAgeLinkNode",
    /* 0x41E */ "zrVaultChronicleNode", "zrVaultPlayerInfoNode", "zrVaultMgrNode", "zrVaultPlayerNode", "zrSynchEnableMsg", "zrNetVaultServerNode",
    /* 0x424 */ "zrVaultAdminNode", "zrVaultGameServerNode", "zrVaultPlayerInfoListNode", "zrAvatarStealthModeMsg", "zrEventCallbackInterceptMsg", "zrDynamicEnvMapMsg",
    /* 0x42A */ "zrClimbMsg", "zrIfaceFadeAvatarMsg", "zrAvBrainClimb", "zrSharedMeshBCMsg", "zrNetVoiceListMsg", "zrSwimMsg",
    /* 0x430 */ "zrMorphDelta", "zrMatrixControllerCacheChannel", "zrVaultMarkerNode", "zxMarkerMsg", "zrPipeResMakeMsg", "zrPipeRTMakeMsg",
    /* 0x436 */ "zrPipeGeoMakeMsg", "zrAvCoopMsg", "zrAvBrainCoop", "zrSimSuppressMsg", "zrVaultMarkerListNode", "UNUSED_zrAvTaskOrient",
    /* 0x43C */ "zrAgeBeginLoadingMsg", "zrSetNetGroupIDMsg", "zxBackdoorMsg", "zrAIMsg", "zrAIBrainCreatedMsg", "zrStateDataRecord",
    /* 0x442 */ "zrNetClientCommDeletePlayerTask", "zrNetMsgSetTimeout", "zrNetMsgActivePlayerSet", "zrNetClientCommSetTimeoutTask", "zrNetRoutableMsgOmnibus", "zrNetMsgGetPublicAgeList",
    /* 0x448 */ "zrNetMsgPublicAgeList", "zrNetMsgCreatePublicAge", "zrNetMsgPublicAgeCreated", "zrNetServerMsgEnvelope", "zrNetClientCommGetPublicAgeListTask", "zrNetClientCommCreatePublicAgeTask",
    /* 0x44E */ "zrNetServerMsgPendingMsgs", "zrNetServerMsgRequestPendingMsgs", "zrDbInterface", "zrDbProxyInterface", "zrDBGenericSQLDB", "zxGameMgrMsg",
    /* 0x454 */ "zxGameCliMsg", "zxGameCli", "zxGmTicTacToe", "zxGmHeek", "zxGmMarker", "zxGmBlueSpiral",
    /* 0x45A */ "zxGmClimbingWall", "zrAIArrivedAtGoalMsg", "zxGmVarSync", "zrNetMsgRemovePublicAge", "zrNetMsgPublicAgeRemoved", "zrNetClientCommRemovePublicAgeTask",
    /* 0x460 */ "zrCCRMessage", "zrAvOneShotLinkTask", "zrNetAuthDatabase", "zrAvatarOpacityCallbackMsg", "zrAGDetachCallbackMsg", "zxMovieEventMsg",
    /* 0x466 */ "zrMovieMsg", "zrPipeTexMakeMsg", "zrEventLog", "zrDbEventLog", "zrSyslogEventLog", "zrCaptureRenderMsg",
    /* 0x46C */ "zrAgeLoaded2Msg", "zrPseudoLinkEffectMsg", "zrPseudoLinkAnimTriggerMsg", "zrPseudoLinkAnimCallbackMsg", "__UNUSED__zxClimbingWallMsg", "zrClimbEventMsg",
    /* 0x472 */ "__UNUSED__zrAvBrainQuab", "zrAccountUpdateMsg", "zrLinearVelocityMsg", "zrAngularVelocityMsg", "zrRideAnimatedPhysMsg", "zrAvBrainRideAnimatedPhysical",
};

constexpr ClassIdRange kClassIdRanges[] = {
    {0x000, 316},
    {0x200, 450},
    {0x400, 120},
};

static_assert(std::size(kClassNames) == 886);
static_assert(std::accumulate(std::begin(kClassIdRanges), std::end(kClassIdRanges), std::size_t(0),
                              [](std::size_t sum, const ClassIdRange& range) { return sum + range.count; }) ==
              std::size(kClassNames));

}  // namespace

std::span<const ClassIdRange> classIdRanges() { return kClassIdRanges; }

const char* findClassName(uint32_t classId) {
    std::size_t offset = 0;
    for (const ClassIdRange& range : kClassIdRanges) {
        if (classId >= range.first && classId - range.first < range.count) return kClassNames[offset + classId - range.first];
        offset += range.count;
    }
    return nullptr;
}

QString unknownClassIdText(uint32_t classId) {
    return fillText("Unknown class ID (%1)", hexText(classId, 4));
}

QString classIdName(uint32_t classId) {
    if (const char* name = findClassName(classId)) return QString::fromLatin1(name);
    const QString text = unknownClassIdText(classId);
    debugChannel((text + QLatin1Char('\n')).toStdString());
    return text;
}
